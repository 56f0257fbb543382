// What the Software Updates window shows: package sizes at the KiB/MiB seam, the notes excerpt,
// the policy cycle and the releases page.
#include "quillmark/updates/update_texts.hpp"

#include <gtest/gtest.h>

namespace quillmark {
namespace {

// Checks the short texts an update window shows and the policy that follows the current one, all
// computed from plain values without a service or files.
TEST(UpdateTexts, SizesNotesCycleAndPage) {
    // The unit is chosen before rounding: 1,048,575 bytes is still under one MiB, and 1023.999 KiB
    // rounds up to "1024.0 KiB".
    const struct {
        std::uint64_t bytes;
        const char* text;
    } sizes[] = {
        {0, "0.0 KiB"}, {1'048'575, "1024.0 KiB"}, {1'048'576, "1.0 MiB"}, {1'572'864, "1.5 MiB"}, {1536, "1.5 KiB"}};
    for (const auto& s : sizes) EXPECT_EQ(update_package_size_text(s.bytes), s.text);

    // 700 characters but 701 bytes in UTF-8, so the limit must count characters. Outer whitespace
    // is trimmed before counting; one more character brings the cut and the ellipsis.
    const std::string seven_hundred = std::string(699, 'n') + "\u00e9";
    EXPECT_EQ(update_notes_excerpt("  " + seven_hundred + "\n"), seven_hundred);
    EXPECT_EQ(update_notes_excerpt(seven_hundred + "x"), seven_hundred + "\u2026");
    EXPECT_EQ(update_notes_excerpt(" \n "), "No release notes were provided.");

    // The three steps form a closed cycle, so repeated use returns to the start.
    EXPECT_EQ(next_update_policy(UpdatePolicy::notify_only), UpdatePolicy::install_on_exit);
    EXPECT_EQ(next_update_policy(UpdatePolicy::install_on_exit), UpdatePolicy::disabled);
    EXPECT_EQ(next_update_policy(UpdatePolicy::disabled), UpdatePolicy::notify_only);

    UpdateSettings settings;
    settings.release_host = "releases.example";
    settings.release_repository_path = "/owner/quillmark";
    EXPECT_EQ(project_releases_page(settings), "https://releases.example/owner/quillmark/releases");
    EXPECT_EQ(update_verified_status("1.4.0"), "Quillmark 1.4.0 is verified and will install on exit");
    EXPECT_EQ(update_staging_status("1.4.0"), "Downloading and verifying Quillmark 1.4.0\u2026");
}

}  // namespace
}  // namespace quillmark
