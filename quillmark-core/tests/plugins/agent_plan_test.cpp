// The automation plan reader: its accepted forms and its refusals.
#include "quillmark/plugins/agent_plan.hpp"

#include <gtest/gtest.h>

namespace quillmark {
namespace {

using Kind = PluginAgentAction::Kind;

// Feeds JSON text to read_plugin_automation_plan and checks the value it returns, which holds
// either a plan or an error text. The first test pins the object and array spellings of a plan and
// of its actions, and the second runs texts that have to be refused. Only the reader is called, so
// no plugin runs and no document changes.
TEST(AgentPlan, ReadsObjectAndArrayForms) {
    const auto plan = read_plugin_automation_plan(
        R"({"notification":"n","source_text":"s","schema_version":1,"extra":[1,{"x":2}],"actions":[)"
        R"({"text":"t","type":"replace_document","document_index":2},)"
        R"({"type":"create_document","text":"new","document_index":"ignored"},)"
        R"({"type":"activate_document","document_index":0,"text":5},)"
        R"(["replace_document",1,"u"],["create_document","c"],["activate_document",3]]})");
    ASSERT_TRUE(plan) << plan.error();
    EXPECT_EQ(plan->source_text, "s");
    // Keys that an action does not use are ignored even with a wrong type: the index "ignored"
    // leaves 0 and the text 5 leaves an empty string.
    const std::vector<PluginAgentAction> expected = {
        {Kind::replace_document, 2, "t"}, {Kind::create_document, 0, "new"}, {Kind::activate_document, 0, ""},
        {Kind::replace_document, 1, "u"}, {Kind::create_document, 0, "c"},   {Kind::activate_document, 3, ""}};
    EXPECT_EQ(plan->actions, expected);

    // In the positional form the schema version comes first and the source text second; a missing
    // tail means no actions.
    const auto array = read_plugin_automation_plan(R"([1,"source"])");
    ASSERT_TRUE(array) << array.error();
    EXPECT_EQ(array->source_text, "source");
    EXPECT_TRUE(array->actions.empty());
}

TEST(AgentPlan, Refusals) {
    // The last entry is balanced JSON but nests 129 arrays, and the one with "n",5 has one element
    // too many.
    const std::vector<std::string> refused = {
        R"({"source_text":"s"})",
        R"({"schema_version":1})",
        R"({"schema_version":1,"source_text":"s","source_text":"t"})",
        R"({"schema_version":1,"source_text":"s","notification":null})",
        R"({"schema_version":1,"source_text":"s","actions":[{"document_index":1}]})",
        R"({"schema_version":1,"source_text":"s","actions":[{"type":"delete_document"}]})",
        R"({"schema_version":1,"source_text":"s","actions":[{"type":"replace_document","text":"t"}]})",
        R"({"schema_version":1,"source_text":"s","actions":[{"type":"replace_document","document_index":-1,"text":"t"}]})",
        R"({"schema_version":1,"source_text":"s","actions":[{"type":"create_document","text":"a","text":"b"}]})",
        R"({"schema_version":1,"source_text":"s","actions":[["activate_document"]]})",
        R"({"schema_version":1,"source_text":"s","actions":[["create_document","a","b"]]})",
        R"({"schema_version":1,"source_text":"s"} x)",
        R"([1,"s",[],"n",5])",
        "not json",
        std::string(129, '[') + std::string(129, ']'),
    };
    for (const auto& text : refused) EXPECT_FALSE(read_plugin_automation_plan(text)) << text;
    // Only the beginning is compared, so text after the list of variants is not pinned.
    EXPECT_TRUE(read_plugin_automation_plan(R"({"schema_version":1,"source_text":"s","actions":[{"type":"x"}]})")
                    .error()
                    .starts_with("unknown variant `x`, expected one of `replace_document`, `create_document`, "
                                 "`activate_document`"));
}

}  // namespace
}  // namespace quillmark
