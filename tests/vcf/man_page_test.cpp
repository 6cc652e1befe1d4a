// The manual page has the sections a reader looks for and names every
// option of the usage text, so the two cannot drift apart unnoticed.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

#include "vcf/vcf_options.hpp"
#include "vcf_test_support.hpp"

namespace tarnwick {
namespace {

TEST(ManPage, SectionsAndEveryOptionOfTheUsageText) {
    std::string page = vcf_test::read_file(std::string(TARNWICK_SOURCE_DIR) + "/man/tarnwick-vcf.1");
    ASSERT_FALSE(page.empty());
    for (const char* section : {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "FILES", "EXIT STATUS", "EXAMPLES"})
        EXPECT_NE(page.find("\n.SH " + std::string(section) + "\n"), std::string::npos) << section;

    for (std::size_t at = page.find("\\-"); at != std::string::npos; at = page.find("\\-", at + 1)) page.replace(at, 2, "-");
    const std::string usage = vcf_usage_text();
    const std::regex option(R"(--[a-z][a-z-]*)");
    std::set<std::string> options;
    for (auto it = std::sregex_iterator(usage.begin(), usage.end(), option); it != std::sregex_iterator(); ++it)
        options.insert(it->str());
    EXPECT_GE(options.size(), 11u);
    for (const std::string& o : options) {
        const std::regex whole(o + R"((?![a-z-]))");
        EXPECT_TRUE(std::regex_search(page, whole)) << o << " is not in the manual page";
    }
}

}  // namespace
}  // namespace tarnwick
