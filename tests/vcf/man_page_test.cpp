// The manual page has the sections a reader looks for and names every
// option of the usage text, so the two cannot drift apart unnoticed.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "vcf/vcf_options.hpp"
#include "vcf_test_support.hpp"

namespace tarnwick {
namespace {

TEST(VcfManPage, SectionsAndEveryOptionOfTheUsageText) {
    std::string page = vcf_test::read_file(std::string(TARNWICK_SOURCE_DIR) + "/man/tarnwick-vcf.1");
    ASSERT_FALSE(page.empty());
    for (const char* section : {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "FILES", "EXIT STATUS", "EXAMPLES"})
        EXPECT_NE(page.find("\n.SH " + std::string(section) + "\n"), std::string::npos) << section;

    for (std::size_t at = page.find("\\-"); at != std::string::npos; at = page.find("\\-", at + 1)) page.replace(at, 2, "-");
    // Every "--name" of the usage text, and whether the page holds it as a
    // whole word (--out must not count as found because --output is).
    const auto is_name_char = [](char c) { return (c >= 'a' && c <= 'z') || c == '-'; };
    const std::string usage = vcf_usage_text();
    std::set<std::string> options;
    for (std::size_t at = usage.find("--"); at != std::string::npos; at = usage.find("--", at + 2)) {
        std::size_t end = at + 2;
        while (end < usage.size() && is_name_char(usage[end])) ++end;
        if (end > at + 2) options.insert(usage.substr(at, end - at));
    }
    EXPECT_GE(options.size(), 11u);
    for (const std::string& o : options) {
        bool found = false;
        for (std::size_t at = page.find(o); at != std::string::npos && !found; at = page.find(o, at + 1))
            found = at + o.size() >= page.size() || !is_name_char(page[at + o.size()]);
        EXPECT_TRUE(found) << o << " is not in the manual page";
    }
}

}  // namespace
}  // namespace tarnwick
