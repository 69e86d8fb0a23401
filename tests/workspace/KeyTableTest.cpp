// The key table: no key press means two things at once, and every row has a name for the help.
#include <string>

#include <gtest/gtest.h>

#include "workspace/KeyTable.h"

namespace {

using KeyTable::Binding;
using KeyTable::Mod;
using KeyTable::Scope;
using KeyTable::Trigger;

bool ModifiersOverlap(Mod a, Mod b)
{
    return a == Mod::Any || b == Mod::Any || a == b;
}

// Anywhere holds over the cells too, and a key over one kind of cell holds over "either cell".
bool ScopesOverlap(Scope a, Scope b)
{
    if (a == b || a == Scope::Anywhere || b == Scope::Anywhere)
        return true;
    const auto isCell = [](Scope s) { return s == Scope::OverField || s == Scope::OverOutput; };
    // The review view draws no cells: its rows meet only those anywhere.
    if (a == Scope::Review || b == Scope::Review)
        return false;
    return (a == Scope::OverCell && isCell(b)) || (b == Scope::OverCell && isCell(a));
}

TEST(KeyTableTest, NoPressFiresTwoCommands)
{
    for (size_t i = 0; i < KeyTable::kBindingCount; ++i) {
        for (size_t j = i + 1; j < KeyTable::kBindingCount; ++j) {
            const Binding& a = KeyTable::kBindings[i];
            const Binding& b = KeyTable::kBindings[j];
            if (a.trigger != Trigger::Press || b.trigger != Trigger::Press || a.key != b.key)
                continue;
            // In the review view a row anywhere acts only when ActsInReview says so.
            const auto reviewIgnores = [](const Binding& review, const Binding& other) {
                return review.scope == Scope::Review && other.scope == Scope::Anywhere &&
                       !KeyTable::ActsInReview(other.command);
            };
            const bool clash = ScopesOverlap(a.scope, b.scope) && !reviewIgnores(a, b) && !reviewIgnores(b, a) &&
                               ModifiersOverlap(a.ctrl, b.ctrl) && ModifiersOverlap(a.shift, b.shift);
            EXPECT_FALSE(clash) << KeyTable::KeyText(a) << " (" << a.help << ") and " << KeyTable::KeyText(b)
                                << " (" << b.help << ")";
        }
    }
}

TEST(KeyTableTest, KeysReadAsTheUserTypesThem)
{
    std::string all;
    for (const Binding& binding : KeyTable::kBindings) {
        const std::string text = KeyTable::KeyText(binding);
        EXPECT_EQ(text.find("Key "), std::string::npos) << "no name for the key of " << binding.help;
        all += text + "|";
    }
    for (const char* expected : {"|Right|", "|Ctrl+S|", "|S|", "|PgDn|", "|[|", "|?|", "|Ctrl+G|", "|Shift+Z|", "|F1|"})
        EXPECT_NE(("|" + all).find(expected), std::string::npos) << expected;
}

} // namespace
