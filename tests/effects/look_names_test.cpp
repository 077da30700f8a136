// The texts that name the looks in words (the desktop entry, the metainfo, the
// help page, the package description, the README) name every registered look,
// and where they count the looks, count them right: a new look fails here
// until each text is brought up to date.
#include "EffectRegistry.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string ReadSource(const std::string& path) {
    std::ifstream in(std::string(KESTROVA_SOURCE_DIR) + "/" + path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs of white space (line breaks included) as one space.
std::string Folded(const std::string& text) {
    std::string folded;
    for (char c : text) {
        const bool space = c == ' ' || c == '\n' || c == '\t' || c == '\r';
        if (!space)
            folded += c;
        else if (!folded.empty() && folded.back() != ' ')
            folded += ' ';
    }
    return folded;
}

struct NamingText {
    const char* file;
    const char* from;  // the passage starts here...
    const char* until; // ...and ends at the first of these after it
};

constexpr NamingText kTexts[] = {
    {"Gui/kestrova.desktop.in", "\nComment=", "\n"},
    {"Gui/kestrova.desktop.in", "\nComment[de]=", "\n"},
    {"Gui/kestrova.desktop.in", "\nComment[fr]=", "\n"},
    {"Gui/org.kestrova.Kestrova.metainfo.xml", "<description>", "</description>"},
    {"Resources/help/index.html", "<body>", "<h2 id=\"panels\">"},
    {"Resources/help/index.html", "<tr><td><kbd>Ctrl+Alt+1</kbd>", "</tr>"},
    {"cmake/Packaging.cmake", "set(CPACK_PACKAGE_DESCRIPTION\n", "\")"},
    {"README.md", "## What Kestrova is", "\n## "},
};

TEST(LookNames, EveryTextThatNamesTheLooksNamesEachAndCountsThemRight) {
    const std::array<const char*, 8> counts = {"no",   "one",  "two", "three",
                                               "four", "five", "six", "seven"};
    ASSERT_LT(Looks().size(), counts.size()) << "extend the number words";
    for (const NamingText& t : kTexts) {
        SCOPED_TRACE(std::string(t.file) + " from " + t.from);
        const std::string text = ReadSource(t.file);
        ASSERT_FALSE(text.empty()) << "cannot read the file";
        const size_t begin = text.find(t.from);
        ASSERT_NE(begin, std::string::npos) << "the passage's start is gone";
        const size_t end = text.find(t.until, begin + std::string(t.from).size());
        ASSERT_NE(end, std::string::npos) << "the passage's end is gone";
        const std::string passage = Folded(text.substr(begin, end - begin));
        for (const LookInfo& look : Looks())
            EXPECT_NE(passage.find(look.effectName), std::string::npos)
                << "does not name " << look.effectName << ": " << passage;
        // "one of three grunge looks": the number word, where there is one.
        for (size_t n = 2; n < counts.size(); ++n) {
            const std::string counted = std::string(counts[n]) + " grunge looks";
            if (passage.find(counted) != std::string::npos) {
                EXPECT_EQ(n, Looks().size()) << "says \"" << counted << "\"";
            }
        }
    }
}

// The help page's row of look shortcuts ends at the last look's.
TEST(LookNames, TheHelpPagesLookShortcutsReachTheLastLook) {
    const std::string help = ReadSource("Resources/help/index.html");
    const std::string last = "<kbd>Ctrl+Alt+" + std::to_string(Looks().size()) + "</kbd>";
    const std::string next = "<kbd>Ctrl+Alt+" + std::to_string(Looks().size() + 1) + "</kbd>";
    EXPECT_NE(help.find(last), std::string::npos) << "no " << last;
    EXPECT_EQ(help.find(next), std::string::npos) << next << " names no look";
}

// The manual pages' sentences: every look in order, the last two joined.
TEST(LookNames, NamesInWordsListEveryLookInOrderAndJoinTheLastTwo) {
    const std::string words = LookNamesInWords("or");
    size_t at = 0;
    for (const LookInfo& look : Looks()) {
        const size_t found = words.find(look.effectName, at);
        ASSERT_NE(found, std::string::npos)
            << look.effectName << " missing or out of order in " << words;
        at = found;
    }
    const std::string last = Looks().back().effectName;
    EXPECT_EQ(words.substr(words.size() - last.size() - 4), " or " + last);
    EXPECT_EQ(words.find(" or "), words.size() - last.size() - 4) << words;
}

} // namespace
