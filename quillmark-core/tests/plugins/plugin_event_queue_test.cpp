// Events between two looks at the editor, the bounded queue with its merging, the deliveries of
// one flush, and the checks an agent plan passes before it may touch open documents.
#include "quillmark/plugins/plugin_event_queue.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <span>

#include "quillmark/plugins/agent_plan.hpp"
#include "quillmark/plugins/plugin_event_host.hpp"

namespace quillmark {
namespace {

using Kind = PluginEventKind;

// The name is built from the id alone, so two infos for one document differ only in the revision
// and language a test passes. Document 2 moving from info(2, 1) to info(2, 4, "C") is therefore a
// language change and a text change and nothing else.
DocumentEventInfo info(DocumentId id, std::uint64_t revision, std::string language = "Plain text") {
    return DocumentEventInfo{"doc" + std::to_string(id), std::move(language), std::nullopt, id, revision, false};
}

// A theme change and a shutdown intent concern no single document, so their document stays unset;
// kinds() relies on this and shows them with id 0.
PluginEvent event(Kind kind, DocumentId id, std::uint64_t revision = 1) {
    PluginEvent e;
    e.kind = kind;
    if (kind != Kind::theme_changed && kind != Kind::shutdown_intent) e.document = info(id, revision);
    return e;
}

// Reduces events to what the order tests compare. Id 0 stands for an event without a document,
// which stays unambiguous because the tests number their documents from 1.
std::vector<std::pair<Kind, DocumentId>> kinds(const std::vector<PluginEvent>& events) {
    std::vector<std::pair<Kind, DocumentId>> out;
    for (const PluginEvent& e : events) out.emplace_back(e.kind, e.document ? e.document->document_id : 0);
    return out;
}

// Pairs each waiting event with its sequence number, in queue order. Position and number are
// separate facts here: after a merge an earlier slot may hold a higher number than the slot behind
// it.
std::vector<std::pair<Kind, std::uint64_t>> queued(const PluginEventQueue& queue) {
    std::vector<std::pair<Kind, std::uint64_t>> out;
    for (const QueuedPluginEvent& e : queue.events()) out.emplace_back(e.event.kind, e.sequence);
    return out;
}

// The selection names document 1 at revision 1, the same revision the document itself has. The two
// must agree, since a selection of another revision is not reported.
PluginEventState first_look() {
    PluginEventState first;
    first.documents = {{1, info(1, 1)}, {2, info(2, 1)}};
    first.active = 1;
    first.selection = PluginSelectionState{1, 1, 0, 0};
    first.theme = "light";
    return first;
}

// Every kind of difference from first_look() appears once: document 1 is gone, document 2 has a
// new language and goes from revision 1 to 4, document 3 is new, and activation, selection and
// theme have all moved. The selection runs backwards, with its anchor at 9 and its active end at
// 3.
PluginEventState second_look() {
    PluginEventState second;
    second.documents = {{2, info(2, 4, "C")}, {3, info(3, 1)}};
    second.active = 2;
    second.selection = PluginSelectionState{2, 4, 9, 3};
    second.theme = "dark";
    return second;
}

TEST(PluginStateEvents, ComparesTwoLooksInTheFixedOrder) {
    const PluginEventState first = first_look();
    // The first look reports everything open, the activation and the caret, never a theme.
    EXPECT_EQ(kinds(collect_plugin_state_events({}, first)),
              (std::vector<std::pair<Kind, DocumentId>>{{Kind::document_opened, 1},
                                                        {Kind::document_opened, 2},
                                                        {Kind::document_activated, 1},
                                                        {Kind::selection_changed, 1}}));

    // Closings come first, then the changes of documents open in both looks, then openings, then
    // activation, selection and theme. The indexes checked below depend on this order: 2 is the
    // text change, 5 the selection and 6 the theme.
    const PluginEventState second = second_look();
    const std::vector<PluginEvent> events = collect_plugin_state_events(first, second);
    EXPECT_EQ(kinds(events), (std::vector<std::pair<Kind, DocumentId>>{{Kind::document_closed, 1},
                                                                       {Kind::language_changed, 2},
                                                                       {Kind::text_changed, 2},
                                                                       {Kind::document_opened, 3},
                                                                       {Kind::document_activated, 2},
                                                                       {Kind::selection_changed, 2},
                                                                       {Kind::theme_changed, 0}}));
    // The text event carries the revision of the earlier look. Document 2 went from 1 to 4, and
    // the revisions in between leave no event of their own.
    EXPECT_EQ(events[2].previous_revision, 1u);
    // Anchor and active end arrive as they were given, 9 before 3. Sorting them into a start and
    // an end would lose the direction of the selection.
    EXPECT_EQ(events[5].anchor_bytes, 9u);
    EXPECT_EQ(events[5].active_bytes, 3u);
    EXPECT_EQ(events[6].theme, "dark");

    // A selection of a revision the document no longer has, and an unchanged look, report nothing.
    PluginEventState stale = second;
    // Document 2 is at revision 4 in this look, so a selection taken at revision 3 has offsets
    // that belong to an older text.
    stale.selection = PluginSelectionState{2, 3, 0, 0};
    EXPECT_TRUE(collect_plugin_state_events(second, stale).empty());
    EXPECT_TRUE(collect_plugin_state_events(second, second).empty());
}

// Writes every event with the same two numbers, so a difference between two results can only come
// from the events themselves. Comparing the whole JSON also catches a wrong name, language or
// previous revision, which kinds() would let through.
std::string described(const std::vector<PluginEvent>& events) {
    std::string out;
    for (const PluginEvent& e : events) out += write_plugin_event_json({e, 1, 1}) + "\n";
    return out;
}

// A look cut short anywhere: comparing the same state again with what was remembered finds the
// rest, each event as the uncut look had it.
TEST(PluginStateEvents, ALookCutShortFindsTheRestOnTheNextLook) {
    // With 300 documents this look gives 302 events: 300 openings, one activation and one
    // selection. That is more than the 256 a queue holds, so a look of this size cannot be queued
    // in one go.
    PluginEventState many;
    for (DocumentId id = 1; id <= 300; ++id) many.documents.emplace(id, info(id, 1));
    many.active = 300;
    many.selection = PluginSelectionState{300, 1, 0, 0};
    many.theme = "light";
    // The pairs cover a start from nothing, a step forward, the same step backwards so that
    // openings and closings swap, and the large look.
    const std::pair<PluginEventState, PluginEventState> looks[] = {
        {{}, first_look()}, {first_look(), second_look()}, {second_look(), first_look()}, {{}, many}};
    for (const auto& [before, now] : looks) {
        const std::vector<PluginEvent> all = collect_plugin_state_events(before, now);
        // Short lists are cut at every position, including after the last event, where the rest is
        // empty. The 302 events of the large look are cut only at 0, 64, 128, 192 and 256, which
        // keeps the test quick.
        for (std::size_t cut = 0; cut <= all.size(); cut += all.size() > 20 ? 64 : 1) {
            SCOPED_TRACE(cut);
            const std::span<const PluginEvent> rest = std::span(all).subspan(cut);
            // The remembered state lies between the two looks: it holds what the events before the
            // cut have told and keeps the old values for those in rest. Comparing it with the
            // current state must therefore give exactly rest, neither repeating a told event nor
            // losing an untold one.
            const PluginEventState remembered = remembered_plugin_state(before, now, rest);
            EXPECT_EQ(described(collect_plugin_state_events(remembered, now)),
                      described(std::vector<PluginEvent>(rest.begin(), rest.end())));
            // When no event is left over, the remembered state must match the current one
            // completely, or the next look would report something twice.
            EXPECT_TRUE(collect_plugin_state_events(remembered_plugin_state(before, now, {}), now).empty());
        }
    }

    // Documents that went away meanwhile stay away; their closing is all there is to say.
    PluginEventState later = second_look();
    // Document 2 was open in both looks behind the event list but is gone by now, while none of
    // those events has been delivered. Its language and text events have nothing left to describe,
    // so it drops out of the remembered state and no closing is reported for it. Document 1 still
    // gets its closing, because that event was among the undelivered ones.
    later.documents.erase(2);
    later.active = 3;
    later.selection.reset();
    const std::vector<PluginEvent> all = collect_plugin_state_events(first_look(), second_look());
    const PluginEventState remembered = remembered_plugin_state(first_look(), later, all);
    EXPECT_FALSE(remembered.documents.contains(2));
    EXPECT_EQ(kinds(collect_plugin_state_events(remembered, later)),
              (std::vector<std::pair<Kind, DocumentId>>{{Kind::document_closed, 1},
                                                        {Kind::document_opened, 3},
                                                        {Kind::document_activated, 3},
                                                        {Kind::theme_changed, 0}}));
}

// Each push takes the next number, even when it merges, and a merged event shows the number of its
// latest push. The expected numbers therefore tell which push survived, and the order of the list
// tells in which slot.
TEST(PluginEventQueue, MergesTrailingChangesOfOneDocumentAndNumbersEveryEvent) {
    struct Case {
        const char* name;
        std::vector<PluginEvent> pushed;
        std::vector<std::pair<Kind, std::uint64_t>> expected;
    };
    // The search for an event to replace runs back over trailing text and selection changes of the
    // same document and ends at anything else. Pushing text, save, text gives 1, 2, 3 because the
    // save stands between. Pushing text, selection, text gives 3, 2: the third push steps over the
    // selection and refreshes the first slot, so numbers in the queue need not rise.
    const Case cases[] = {
        {"ten keystrokes collapse into one text and one selection change",
         [] {
             std::vector<PluginEvent> typing;
             // Text changes take the odd numbers 1 to 19 and selections the even numbers 2 to 20.
             // Each round replaces the pair of the round before, which leaves 19 and 20.
             for (int i = 0; i < 10; ++i) {
                 typing.push_back(event(Kind::text_changed, 1, i + 2));
                 typing.push_back(event(Kind::selection_changed, 1, i + 2));
             }
             return typing;
         }(),
         {{Kind::text_changed, 19}, {Kind::selection_changed, 20}}},
        {"a save between two text changes stops the merging",
         {event(Kind::text_changed, 1), event(Kind::document_saved, 1), event(Kind::text_changed, 1)},
         {{Kind::text_changed, 1}, {Kind::document_saved, 2}, {Kind::text_changed, 3}}},
        {"another document's change does not replace",
         {event(Kind::text_changed, 1), event(Kind::text_changed, 2)},
         {{Kind::text_changed, 1}, {Kind::text_changed, 2}}},
        {"a merged event keeps its place and takes the newer number",
         {event(Kind::text_changed, 1), event(Kind::selection_changed, 1), event(Kind::text_changed, 1)},
         {{Kind::text_changed, 3}, {Kind::selection_changed, 2}}},
    };
    for (const Case& c : cases) {
        PluginEventQueue queue;
        for (const PluginEvent& e : c.pushed) (void)queue.push(e);
        EXPECT_EQ(queued(queue), c.expected) << c.name;
    }
}

TEST(PluginEventQueue, DropsAtTheLimitsButStillMergesIntoAFullQueue) {
    PluginEventQueue queue;
    // The 255 openings never merge, so one more text change fills the queue to exactly 256 and
    // leaves the only mergeable event at its end.
    for (DocumentId id = 1; id <= 255; ++id)
        ASSERT_EQ(queue.push(event(Kind::document_opened, id)), PluginEventQueue::Outcome::appended);
    ASSERT_EQ(queue.push(event(Kind::text_changed, 7)), PluginEventQueue::Outcome::appended);
    // Asking takes() must agree with what push() would do while changing nothing. A change of
    // document 7 fits because it replaces the trailing one; a change of document 8 would need a
    // slot of its own.
    EXPECT_FALSE(queue.takes(event(Kind::document_opened, 300)));
    EXPECT_TRUE(queue.takes(event(Kind::text_changed, 7, 5)));
    EXPECT_FALSE(queue.takes(event(Kind::text_changed, 8, 5)));
    EXPECT_EQ(queue.push(event(Kind::document_opened, 300)), PluginEventQueue::Outcome::dropped);
    EXPECT_EQ(queue.push(event(Kind::text_changed, 7, 5)), PluginEventQueue::Outcome::merged);
    EXPECT_EQ(queue.size(), 256u);
    // The 256 accepted pushes use 1 to 256, the dropped one uses 257 and the merged one 258. The
    // three takes() calls above used up no number, or this would be higher.
    EXPECT_EQ(queue.events().back().sequence, 258u);

    // An event whose JSON passes 64 KiB is dropped too; the counter has moved for it.
    PluginEvent huge = event(Kind::document_opened, 1);
    // The name alone already fills the limit, so the quotes and the other members push the JSON
    // over it.
    huge.document->name.assign(plugin_event_byte_limit, 'x');
    PluginEventQueue small;
    EXPECT_EQ(small.push(huge), PluginEventQueue::Outcome::dropped);
    EXPECT_TRUE(small.empty());
    EXPECT_EQ(small.next_sequence(), 2u);

    // One take() removes at most 64 events from the front, oldest first, and leaves the other 192
    // for later calls.
    const std::vector<QueuedPluginEvent> taken = queue.take();
    EXPECT_EQ(taken.size(), 64u);
    EXPECT_EQ(taken.front().sequence, 1u);
    EXPECT_EQ(queue.size(), 192u);
}

TEST(PluginEventQueue, DropsExactlyTheEventsWhoseJsonPassesTheByteLimit) {
    // Escaping makes one byte of a text one, two or six bytes of JSON; every text of an event counts.
    struct Case {
        const char* name;
        Kind kind;
        char filler;
        // Puts the filler text into one member of the event, so each row tests the size rule
        // through a different text.
        std::function<void(PluginEvent&, std::string)> fill;
    };
    // The quoted path costs two bytes of JSON per character and the control characters six, so a
    // check on raw text length would misjudge these rows. The theme row also covers an event that
    // has no document.
    const Case cases[] = {
        {"plain name", Kind::document_opened, 'x',
         [](PluginEvent& e, std::string t) { e.document->name = std::move(t); }},
        {"quoted path", Kind::text_changed, '"',
         [](PluginEvent& e, std::string t) { e.document->path = std::move(t); }},
        {"control characters in the language", Kind::selection_changed, '\x01',
         [](PluginEvent& e, std::string t) { e.document->language = std::move(t); }},
        {"control characters in the theme", Kind::theme_changed, '\x1f',
         [](PluginEvent& e, std::string t) { e.theme = std::move(t); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto made = [&](std::size_t count) {
            PluginEvent e = event(c.kind, 7);
            c.fill(e, std::string(count, c.filler));
            return e;
        };
        // The number 1 used here is also what a fresh queue gives its first event, so the size
        // measured matches the size the queue has to judge.
        const auto json_size = [&](std::size_t count) { return write_plugin_event_json({made(count), 1, 1}).size(); };
        const auto outcome = [&](std::size_t count) {
            PluginEventQueue queue;
            return queue.push(made(count));
        };
        // A count of 0 still runs fill with an empty text, so the base size covers the member
        // itself and only the filler is added on top.
        const std::size_t base = json_size(0);
        const std::size_t per_byte = json_size(1) - base;
        // Rounding down gives the largest count that stays within the limit. At six bytes per
        // character up to five bytes may remain unused, and one character more has to go over.
        const std::size_t fits = (plugin_event_byte_limit - base) / per_byte;
        EXPECT_EQ(outcome(fits), PluginEventQueue::Outcome::appended);
        EXPECT_EQ(outcome(fits + 1), PluginEventQueue::Outcome::dropped);
        // Around every size at which a text could still be judged without writing the JSON.
        for (std::size_t count = 10'700; count <= 10'800; ++count) {
            // JSON of exactly the limit is still accepted; only a larger one is dropped. The
            // expected outcome comes from the written JSON, so the queue may judge a size any way
            // it likes as long as the answer is the same.
            const auto expected = json_size(count) > plugin_event_byte_limit ? PluginEventQueue::Outcome::dropped
                                                                             : PluginEventQueue::Outcome::appended;
            EXPECT_EQ(outcome(count), expected) << count;
        }
    }
}

LoadedPlugin subscriber(const std::string& id, std::vector<Kind> kinds) {
    LoadedPlugin plugin;
    plugin.manifest.id = id;
    for (const Kind kind : kinds) plugin.manifest.events.push_back({kind, "on_event", {}});
    return plugin;
}

// Documents are added in the order of the texts, so a test can reach them by index. The check
// inside is an EXPECT because a GoogleTest ASSERT cannot be used in a function that returns a
// value.
DocumentManager open_documents(const std::vector<std::string>& texts) {
    DocumentManager manager;
    for (const std::string& text : texts) {
        DocumentContent content;
        content.text = Rope(text);
        EXPECT_TRUE(manager.add_document_entry(std::move(content), {}).has_value());
    }
    return manager;
}

TEST(PluginEventDeliveries, SkipsDisabledAndUnsubscribedPluginsAndStopsAt64) {
    const DocumentManager manager = open_documents({"a", "bb"});
    // Only the last plugin can receive the event: the first subscribes to it but is disabled by
    // the call below, and the second is enabled but listens for saves.
    std::vector<LoadedPlugin> plugins{subscriber("off", {Kind::document_opened}),
                                      subscriber("saves", {Kind::document_saved}),
                                      subscriber("opens", {Kind::document_opened})};
    const std::vector<QueuedPluginEvent> events{{event(Kind::document_opened, 2), 1, 1}};
    const PreparedDeliveries prepared = prepare_plugin_event_deliveries(manager, events, plugins, {"off"});
    ASSERT_EQ(prepared.deliveries.size(), 1u);
    EXPECT_EQ(prepared.deliveries[0].plugin.manifest.id, "opens");
    EXPECT_FALSE(prepared.limit_reached);
    // The event's document leads the snapshot.
    ASSERT_EQ(prepared.deliveries[0].snapshot.size(), 2u);
    // Document 2 is second in the manager, yet comes first here because the event is about it. Its
    // length of 2 is that of "bb", which shows that the content moved along with the id.
    EXPECT_EQ(prepared.deliveries[0].snapshot[0].document_id, 2u);
    EXPECT_EQ(prepared.deliveries[0].snapshot[0].length_bytes, 2u);

    std::vector<LoadedPlugin> many;
    // Two events for 65 plugins would make 130 deliveries. Ending at p63 shows that all plugins
    // are served for one event before the next event starts; going plugin by plugin, the 64th
    // delivery would belong to p31.
    for (int i = 0; i < 65; ++i) many.push_back(subscriber("p" + std::to_string(i), {Kind::document_opened}));
    const PreparedDeliveries limited =
        prepare_plugin_event_deliveries(manager, {events[0], {event(Kind::document_opened, 1), 2, 1}}, many, {});
    EXPECT_EQ(limited.deliveries.size(), 64u);
    EXPECT_TRUE(limited.limit_reached);
    EXPECT_EQ(limited.deliveries.back().plugin.manifest.id, "p63");
}

TEST(PluginEventDeliveries, BoundaryIsStartEndOrAFirstByte) {
    // The text is three bytes long, so 3 is its end and counts as a boundary, while 2 lies inside
    // the second character. An offset past the end, such as 4, is answered with false.
    const Rope text("aé");  // 'a', then two bytes
    EXPECT_TRUE(utf8_boundary(text, 0));
    EXPECT_TRUE(utf8_boundary(text, 1));
    EXPECT_FALSE(utf8_boundary(text, 2));
    EXPECT_TRUE(utf8_boundary(text, 3));
    EXPECT_FALSE(utf8_boundary(text, 4));
}

TEST(AgentTargets, RefuseWhatNoLongerFitsTheOpenDocuments) {
    using A = PluginAgentAction;
    DocumentManager manager = open_documents({"source", "other", "big", "locked"});
    // Looks the id up at the moment of the call, so an index means a different document once one
    // has been removed. The targets below keep the ids they were built with.
    const auto ids = [&](std::size_t i) { return manager.documents()[i].id; };
    manager.documents()[3].read_only = true;
    // Each target holds the text the agent was given, or nothing where the document was not fully
    // snapshotted, then the document's id and whether it is the source. An action names its target
    // by the index in this list.
    const std::vector<AgentDocumentTarget> targets{
        {"source", ids(0), true}, {"other", ids(1), false}, {std::nullopt, ids(2), false}, {"locked", ids(3), false}};
    struct Case {
        std::vector<A> actions;
        std::string expected;  // empty: passes
    };
    // Each refused row breaks one rule only: "locked" still matches its snapshot, so read-only is
    // the sole reason there. The first row passes although it activates document 2, which has no
    // full snapshot, because only replacing needs the text to compare. Its creation carries index
    // 0, the source, without being refused for it. Index 4 is the first one past the four targets.
    const Case cases[] = {
        {{{A::Kind::create_document, 0, "new"}, {A::Kind::activate_document, 2, ""}}, ""},
        {{{A::Kind::replace_document, 1, "x"}}, ""},
        {{{A::Kind::activate_document, 4, ""}}, "document index 4 is unavailable"},
        {{{A::Kind::replace_document, 0, "x"}}, "the source document cannot also be replaced by an agent tool"},
        {{{A::Kind::replace_document, 3, "x"}}, "document index 3 is read-only"},
        {{{A::Kind::replace_document, 2, "x"}}, "document index 2 was not fully snapshotted"},
        {{{A::Kind::replace_document, 64, "x"}}, "document index 64 is unavailable"},
    };
    for (const Case& c : cases) {
        const auto checked = check_agent_targets(manager, targets, c.actions);
        EXPECT_EQ(checked ? std::string() : checked.error(), c.expected);
    }

    // The open text is now "other!" while the target still holds "other". Replacing it would
    // overwrite an edit the agent never saw.
    manager.documents()[1].text = Rope("other!");
    EXPECT_EQ(check_agent_targets(manager, targets, {{A::Kind::replace_document, 1, "x"}}).error(),
              "document index 1 changed while the agent ran");
    // Only activating an edited document still passes.
    EXPECT_TRUE(check_agent_targets(manager, targets, {{A::Kind::activate_document, 1, ""}}).has_value());
    (void)manager.remove_document_entry(ids(1));
    // The target is looked up by its id, which no longer belongs to an open document, so even an
    // activation is refused.
    EXPECT_EQ(check_agent_targets(manager, targets, {{A::Kind::activate_document, 1, ""}}).error(),
              "an agent target was closed");

    // Activations change no content and are left out of both counts.
    const PlanChanges changes = count_plan_changes({{A::Kind::replace_document, 1, ""},
                                                    {A::Kind::create_document, 0, ""},
                                                    {A::Kind::create_document, 0, ""},
                                                    {A::Kind::activate_document, 0, ""}});
    EXPECT_EQ(changes.replacements, 1u);
    EXPECT_EQ(changes.creations, 2u);
}

}  // namespace
}  // namespace quillmark
