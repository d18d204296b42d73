// A resolver that never answers, for a test run by run-in-testnet --peer: an
// nsswitch.conf "hosts: files dns" and a resolv.conf naming the peer (timeout 5 s,
// two attempts) bind-mounted over /etc in the test's private mount namespace, and
// the peer's namespace dropping, and counting, every UDP and TCP packet to port 53.
// A look-up that the hosts file cannot answer then waits 5 s for each attempt. All
// of it is undone when the object goes.
#pragma once

#include "temp_folder.hpp"
#include "testnet.hpp"

#include <sys/mount.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace vorlan::testing {

class SilentResolver {
public:
    SilentResolver() : folder_("resolver") {
        const char* peer = std::getenv("VORLAN_PEER_PID");
        if (!peer) return;
        inPeer_ = std::string("nsenter --net=/proc/") + peer + "/ns/net ";
        std::ofstream(folder_.path() + "/nsswitch.conf") << "hosts: files dns\n";
        std::ofstream(folder_.path() + "/resolv.conf")
            << "nameserver " << testnet::Peer << "\noptions timeout:5 attempts:2\n";
        for (const char* name : {"nsswitch.conf", "resolv.conf"}) {
            std::error_code error;
            std::string target = std::filesystem::canonical(std::string("/etc/") + name, error);
            if (error || ::mount((folder_.path() + "/" + name).c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0)
                return;
            mounted_.push_back(target);
        }
        std::string rules = inPeer_ + "nft 'add table ip vorlan_resolver; add chain ip vorlan_resolver input { type "
                                      "filter hook input priority 0; }; add rule ip vorlan_resolver input udp dport "
                                      "53 counter drop; add rule ip vorlan_resolver input tcp dport 53 counter drop'";
        ready_ = std::system(rules.c_str()) == 0;
    }
    ~SilentResolver() {
        for (auto at = mounted_.rbegin(); at != mounted_.rend(); ++at) ::umount(at->c_str());
        if (ready_) (void)std::system((inPeer_ + "nft delete table ip vorlan_resolver").c_str());
    }
    SilentResolver(const SilentResolver&) = delete;
    SilentResolver& operator=(const SilentResolver&) = delete;

    bool ready() const { return ready_; }

    // Packets to port 53 the peer has dropped so far.
    int droppedQueries() const {
        FILE* p = ::popen((inPeer_ + "nft list table ip vorlan_resolver").c_str(), "r");
        std::string out;
        char buf[512];
        while (p && std::fgets(buf, sizeof buf, p)) out += buf;
        if (p) ::pclose(p);
        int count = 0;
        std::regex counter("packets ([0-9]+)");
        for (std::sregex_iterator m(out.begin(), out.end(), counter), end; m != end; ++m) count += std::stoi((*m)[1]);
        return count;
    }

private:
    TempFolder folder_;
    std::string inPeer_;
    std::vector<std::string> mounted_;
    bool ready_ = false;
};

} // namespace vorlan::testing
