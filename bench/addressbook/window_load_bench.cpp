// The monitor window on a large address list: the time from the start of the
// process until the window is built, and until its event loop first answers (a
// 0 ms single-shot timer queued after show() fires).
// usage: window_load_bench --write COUNT   put a generated list of COUNT lines into
//                                          the data folder, then exit
//        window_load_bench [start-ns-since-epoch]
#include "addressbook/list_file.hpp"
#include "generated_list.hpp"
#include "monitor/ui/form_main.hpp"
#include "platform/data_folder.hpp"

#include <QApplication>
#include <QListWidget>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

double NowNs() {
    using namespace std::chrono;
    return static_cast<double>(duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count());
}

int WriteList(size_t count) {
    const std::string folder = vorlan::DataFolder().path;
    const auto lines = vorlan::GeneratedListLines(count);
    vorlan::ListFileError error = vorlan::ChangeAddressList(
        folder, [&](const vorlan::ListFileLines&) { return std::optional<std::vector<std::string>>(lines); });
    if (error) {
        std::fprintf(stderr, "%s\n", error.description.c_str());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 2 && std::strcmp(argv[1], "--write") == 0) return WriteList(std::strtoul(argv[2], nullptr, 10));
    const double startNs = argc > 1 ? std::atof(argv[1]) : NowNs();
    QApplication app(argc, argv);
    vorlan::FormMain window;
    const double builtNs = NowNs();
    window.show();
    QTimer::singleShot(0, &window, [&] {
        const double answerNs = NowNs();
        std::printf("%d entries: start to window built %.0f ms, to event loop answering %.0f ms\n",
                    window.findChild<QListWidget*>("List1")->count(), (builtNs - startNs) / 1e6,
                    (answerNs - startNs) / 1e6);
        QCoreApplication::quit();
    });
    return app.exec();
}
