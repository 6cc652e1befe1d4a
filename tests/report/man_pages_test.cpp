// The manual pages: each has the sections a reader looks for, and each
// names every option its program's usage text lists, so the two cannot
// drift apart unnoticed.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <set>
#include <string>

#include "report/report_options.hpp"
#include "report_test_support.hpp"

namespace tarnwick {
namespace {

using namespace testing_report;

const std::string man_dir = std::string(TARNWICK_SOURCE_DIR) + "/man/";

// The page as plain text: roff's escaped minus signs as dashes.
std::string page_text(const std::string& name) {
    std::string text = read_file(man_dir + name);
    for (std::size_t at = text.find("\\-"); at != std::string::npos; at = text.find("\\-", at + 1)) text.replace(at, 2, "-");
    return text;
}

// Options as the usage text writes them: "-x" or "--long-name" after a
// blank or an opening bracket, ended by a blank, a comma, '=' or a closing
// bracket.
std::set<std::string> usage_options(const std::string& usage) {
    std::set<std::string> options;
    auto word_char = [](char c) {
        return std::islower(static_cast<unsigned char>(c)) || std::isdigit(static_cast<unsigned char>(c)) || c == '_' ||
               c == '-';
    };
    for (std::size_t at = 0; at < usage.size(); ++at) {
        if (usage[at] != '-') continue;
        const char before = at == 0 ? ' ' : usage[at - 1];
        if (!(std::isspace(static_cast<unsigned char>(before)) || before == '(' || before == '[')) continue;
        std::size_t name = at + 1;
        if (name < usage.size() && usage[name] == '-') ++name;
        if (name >= usage.size() || !std::islower(static_cast<unsigned char>(usage[name]))) continue;
        std::size_t end = name;
        while (end < usage.size() && word_char(usage[end])) ++end;
        const char after = end < usage.size() ? usage[end] : ' ';
        if (std::isspace(static_cast<unsigned char>(after)) || after == ',' || after == '=' || after == ']') {
            options.insert(usage.substr(at, end - at));
        }
        at = end;
    }
    return options;
}

// True when the text holds the option as a whole word: -n must not count
// as found because -nbp is.
bool names_option(const std::string& text, const std::string& option) {
    for (std::size_t at = text.find(option); at != std::string::npos; at = text.find(option, at + 1)) {
        const std::size_t end = at + option.size();
        const char next = end < text.size() ? text[end] : ' ';
        if (!(std::isalnum(static_cast<unsigned char>(next)) || next == '_' || next == '-')) return true;
    }
    return false;
}

TEST(ManPages, EveryPageHasItsSections) {
    for (const char* page : {"tarnwick.1", "tarnwick-simulate.1", "tarnwick-report.1", "tarnwick-mpi.1"}) {
        SCOPED_TRACE(page);
        const std::string text = read_file(man_dir + page);
        ASSERT_FALSE(text.empty()) << "no page " << man_dir << page;
        EXPECT_EQ(text.rfind(".TH ", 0), 0u);
        for (const char* section : {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "FILES", "EXIT STATUS", "EXAMPLES"}) {
            EXPECT_NE(text.find("\n.SH " + std::string(section) + "\n"), std::string::npos) << section;
        }
    }
}

// Every page in man/ passes roff's own check with all warnings on: a line
// that begins with a dot (".bim file") is read as a macro, and man drops
// it without a word.
TEST(ManPages, EveryPagePassesTheRoffCheck) {
    if (std::system("command -v groff > /dev/null 2>&1") != 0) GTEST_SKIP() << "no groff (Debian: groff-base)";
    std::size_t pages = 0;
    for (const auto& entry : fs::directory_iterator(man_dir)) {
        if (entry.path().extension() != ".1") continue;
        ++pages;
        SCOPED_TRACE(entry.path().string());
        ScratchDir dir;
        const std::string command =
            "groff -ww -z -man '" + entry.path().string() + "' > '" + (dir / "lint.txt") + "' 2>&1 < /dev/null";
        const int raw = std::system(command.c_str());
        EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << command;
        EXPECT_EQ(read_file(dir / "lint.txt"), "");
    }
    EXPECT_GE(pages, 5u);
}

TEST(ManPages, ReportPageNamesEveryOptionOfTheUsageText) {
    const std::set<std::string> options = usage_options(report_usage());
    EXPECT_TRUE(options.count("--names") && options.count("--fdr") && options.count("--output"));
    const std::string text = page_text("tarnwick-report.1");
    for (const std::string& o : options) EXPECT_TRUE(names_option(text, o)) << o;
}

// The other programs' usage texts come from the programs themselves, when
// they are built beside this test.
TEST(ManPages, ProgramPagesNameEveryOptionOfTheirUsageText) {
    struct Program {
        const char* name;
        const char* arguments;
        const char* page;
    };
    for (const Program p : {Program{"tarnwick", "", "tarnwick.1"}, Program{"tarnwick-simulate", "--help", "tarnwick-simulate.1"}}) {
        SCOPED_TRACE(p.name);
        const std::string program = std::string(TARNWICK_BINARY_DIR) + "/" + p.name;
        if (access(program.c_str(), X_OK) != 0) {
            GTEST_SKIP() << p.name << " is not built at " << program;
        }
        ScratchDir dir;
        const std::string command = "'" + program + "' " + p.arguments + " > '" + (dir / "usage.txt") + "' 2>&1 < /dev/null";
        const int raw = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << command;
        const std::set<std::string> options = usage_options(read_file(dir / "usage.txt"));
        EXPECT_GE(options.size(), 5u);
        const std::string text = page_text(p.page);
        for (const std::string& o : options) EXPECT_TRUE(names_option(text, o)) << o;
    }
}

}  // namespace
}  // namespace tarnwick
