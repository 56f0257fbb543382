// Runs the widget tests inside one QApplication on the offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Windows built on the local profile keep their plugin log and user plugins in a scratch
    // folder, never in the data folder of the user running the tests.
    std::string scratch = "/tmp/quillmark-app-test-XXXXXX";
    const bool made = ::mkdtemp(scratch.data()) != nullptr;
    if (made) {
        ::setenv("QUILLMARK_PLUGIN_LOG", (scratch + "/plugins.jsonl").c_str(), 0);
        ::setenv("QUILLMARK_PLUGIN_DIR", (scratch + "/plugins").c_str(), 0);
    }
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    std::error_code ignored;
    if (made) std::filesystem::remove_all(scratch, ignored);
    return result;
}
