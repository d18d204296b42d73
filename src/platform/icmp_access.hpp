// Whether a program this process starts (the scan worker) will be able to send
// ICMP echo requests: the checks the kernel makes when that program opens its
// sockets, made beforehand, so that the scanner can tell the user what is wrong
// instead of reporting every host Dead.
#pragma once

#include <string>
#include <string_view>

namespace vorlan {

// What decides it, for this process and the program's file.
struct StartedIcmpFacts {
    bool pingSockets = false;     // a ping socket opens here, and so in a program with this process's groups
    int pingErrno = 0;            // why none opens
    bool root = false;            // effective uid 0 without SECBIT_NOROOT: a start gains every bounding capability
    bool fileCapability = false;  // the file carries cap_net_raw, permitted and effective
    bool nosuidMount = false;     // the file's file system ignores file capabilities
    bool boundingNetRaw = false;  // cap_net_raw is in this process's bounding set
    bool noNewPrivileges = false; // no_new_privs: a start gains nothing this process does not hold
    bool permittedNetRaw = false; // cap_net_raw is in this process's permitted set
};

// The facts for a program started from `path` by this process. Opens (and closes)
// one ping socket; never sends anything.
StartedIcmpFacts StartedProgramIcmpFacts(const std::string& path);

// Whether the facts let the started program open a ping socket or a raw one.
bool StartedProgramCanPing(const StartedIcmpFacts& facts);

// Whether a security.capability attribute's bytes give cap_net_raw as a permitted
// capability that a start raises into the effective set. Revisions 1 and 2 only:
// a namespaced attribute (revision 3) read from here belongs to another user
// namespace and gives nothing in this one.
bool FileCapabilityGivesNetRaw(std::string_view attribute);

} // namespace vorlan
