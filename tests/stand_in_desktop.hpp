// A desktop of the test's own for QDesktopServices (xdg-open): private XDG folders
// in which stand-in applications are the defaults for text files, workbooks and web
// pages. A stand-in keeps what it was given: the path and a copy of the file as it
// was when it was opened. xdg-open runs in its generic mode (XDG_CURRENT_DESKTOP
// "X-Generic"; without it, it would guess the desktop from the session), which
// looks the default up in mimeapps.list through xdg-mime; it needs a display, so
// the tests that open files run under tests/scanner/run-under-xvfb. No system
// folder is consulted and no real browser is a fallback (BROWSER=false).
#pragma once

#include "scoped_environment.hpp"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace vorlan::testing {

class StandInDesktop {
public:
    // What one stand-in was given.
    struct Opened {
        std::string application; // "text", "sheet" or "web"
        std::string path;        // as the stand-in got it
        std::string contents;    // the file's bytes at that moment
    };

    StandInDesktop() {
        char pattern[] = "/tmp/vorlan-desktop.XXXXXX";
        if (!::mkdtemp(pattern)) std::abort();
        top_ = pattern;
        for (const char* folder :
             {"home/Documents", "config", "data/applications", "system-data", "system-config", "record"})
            std::filesystem::create_directories(top_ / folder);
        const std::filesystem::path script = top_ / "stand-in";
        std::ofstream(script) << "#!/bin/sh\n"
                                 "# Keeps what it was given to open: $1 the application, $2 the file.\n"
                                 "record='"
                              << (top_ / "record").string()
                              << "'\n"
                                 "cp -- \"$2\" \"$record/$$.copy\" 2>/dev/null || : > \"$record/$$.copy\"\n"
                                 "printf '%s\\n%s\\n' \"$1\" \"$2\" > \"$record/$$.tmp\"\n"
                                 "mv \"$record/$$.tmp\" \"$record/$$.opened\"\n";
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        registerApplication("text", "text/plain;text/csv;");
        registerApplication("sheet", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet;");
        registerApplication("web", "text/html;x-scheme-handler/http;x-scheme-handler/https;");
        setDefaults({{"text/plain", "text"},
                     {"text/csv", "text"}, // what xdg-mime makes of a comma-separated .txt file
                     {"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", "sheet"},
                     {"text/html", "web"},
                     {"x-scheme-handler/http", "web"},
                     {"x-scheme-handler/https", "web"}});

        environment_.set("HOME", (top_ / "home").string());
        environment_.set("XDG_CONFIG_HOME", (top_ / "config").string());
        environment_.set("XDG_DATA_HOME", (top_ / "data").string());
        environment_.set("XDG_DATA_DIRS", (top_ / "system-data").string());
        environment_.set("XDG_CONFIG_DIRS", (top_ / "system-config").string());
        environment_.set("XDG_CURRENT_DESKTOP", "X-Generic");
        environment_.set("BROWSER", "false");
        for (const char* name : {"DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID",
                                 "MATE_DESKTOP_SESSION_ID", "LXQT_SESSION_CONFIG", "DESKTOP", "XDG_MENU_PREFIX"})
            environment_.unset(name);
    }
    ~StandInDesktop() {
        environment_.restore();
        std::error_code ignored;
        std::filesystem::remove_all(top_, ignored);
    }
    StandInDesktop(const StandInDesktop&) = delete;
    StandInDesktop& operator=(const StandInDesktop&) = delete;

    // mimeapps.list's default applications: MIME type -> stand-in name; an empty
    // list leaves no default at all.
    void setDefaults(const std::vector<std::pair<std::string, std::string>>& defaults) {
        std::ofstream list(top_ / "config/mimeapps.list");
        list << "[Default Applications]\n";
        for (const auto& [type, application] : defaults)
            list << type << "=vorlan-stand-in-" << application << ".desktop\n";
    }

    // No application at all: no defaults, and no application that names a type.
    void removeApplications() {
        setDefaults({});
        for (const char* name : {"text", "sheet", "web"})
            std::filesystem::remove(top_ / ("data/applications/vorlan-stand-in-" + std::string(name) + ".desktop"));
    }

    std::filesystem::path home() const { return top_ / "home"; }
    std::filesystem::path documents() const { return top_ / "home/Documents"; }

    // Everything the stand-ins were given so far, in no particular order.
    std::vector<Opened> opened() const {
        std::vector<Opened> all;
        for (const auto& entry : std::filesystem::directory_iterator(top_ / "record")) {
            if (entry.path().extension() != ".opened") continue;
            Opened o;
            std::ifstream marker(entry.path());
            std::getline(marker, o.application);
            std::getline(marker, o.path);
            std::ifstream copy(std::filesystem::path(entry.path()).replace_extension(".copy"), std::ios::binary);
            std::ostringstream bytes;
            bytes << copy.rdbuf();
            o.contents = bytes.str();
            all.push_back(o);
        }
        return all;
    }

    // The files in Documents, by name.
    std::vector<std::string> documentNames() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(documents()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // The stand-in `name` ("text", "sheet" or "web"), made anew for the MIME
    // types it names, "text/plain;" for instance.
    void registerApplication(const std::string& name, const std::string& types) {
        std::ofstream(top_ / ("data/applications/vorlan-stand-in-" + name + ".desktop"))
            << "[Desktop Entry]\nType=Application\nName=Vorlan stand-in " << name
            << "\nExec=" << (top_ / "stand-in").string() << " " << name << " %f\nMimeType=" << types << "\n";
    }

private:
    std::filesystem::path top_;
    ScopedEnvironment environment_;
};

} // namespace vorlan::testing
