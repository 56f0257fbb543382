// The window's event path: subscribers run in the order of their stage whatever order they joined
// in, a subscription ends with its handle, and subscribing or ending subscriptions from inside a
// publication takes effect at the next one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "window_core/window_events.hpp"

namespace quillmark::app {
namespace {

// An event of one stage carrying a text, as a test's own.
enum class NoticeStage : std::uint8_t { status };
using NoticeEvent = WindowEvent<NoticeStage, const std::string&>;

TEST(WindowEvents, SubscribersRunInStageOrderAndEndWithTheirHandles) {
    WindowEvents events;
    std::vector<std::string> heard;
    auto note = [&heard](std::string who) {
        return [&heard, who](DocumentId id, const TextChange& change) {
            heard.push_back(who + ":" + std::to_string(id) + ":" + std::to_string(change.inserted));
        };
    };
    EventSubscription plugins = events.document_changed.subscribe(DocumentChangeStage::plugins, note("plugins"));
    EventSubscription syntax = events.document_changed.subscribe(DocumentChangeStage::syntax, note("syntax"));
    EventSubscription popups = events.document_changed.subscribe(DocumentChangeStage::popups, note("popups"));
    EventSubscription second_syntax = events.document_changed.subscribe(DocumentChangeStage::syntax, note("syntax-2"));
    events.document_changed.publish(7, TextChange{0, 0, 3});
    EXPECT_EQ(heard, (std::vector<std::string>{"popups:7:3", "syntax:7:3", "syntax-2:7:3", "plugins:7:3"}));

    heard.clear();
    syntax.reset();
    { EventSubscription gone = std::move(plugins); }
    events.document_changed.publish(8, TextChange{0, 1, 0});
    EXPECT_EQ(heard, (std::vector<std::string>{"popups:8:0", "syntax-2:8:0"}));
    EXPECT_EQ(events.document_changed.subscriber_count(), 2u);
}

TEST(WindowEvents, ChangesMadeWhilePublishingTakeEffectAtTheNextPublication) {
    NoticeEvent outcome;
    std::vector<std::string> heard;
    EventSubscription late, ended;
    bool late_joined = false;
    EventSubscription first = outcome.subscribe(NoticeStage::status, [&](const std::string& text) {
        heard.push_back("first " + text);
        if (!late_joined) {
            late_joined = true;
            late = outcome.subscribe(NoticeStage::status, [&](const std::string& t) { heard.push_back("late " + t); });
        }
        ended.reset();
    });
    ended = outcome.subscribe(NoticeStage::status, [&](const std::string& t) { heard.push_back("ended " + t); });
    outcome.publish("a");
    outcome.publish("b");
    EXPECT_EQ(heard, (std::vector<std::string>{"first a", "first b", "late b"}));
}

TEST(WindowEvents, AHandleThatOutlivesItsEventEndsQuietly) {
    EventSubscription kept;
    {
        WindowEvents events;
        kept = events.editor_command_ran.subscribe(EditorCommandStage::macros, [](MacroCommand, MacroRecording) {});
    }
    kept.reset();  // the event is gone: nothing to end, nothing touched
    SUCCEED();
}

}  // namespace
}  // namespace quillmark::app
