// Shared by the tarnwick-report tests: scratch folders, files, running the
// program in-process, and a small XML reader to check the figure with.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "report/report_run.hpp"
#include "support/files.hpp"
#include "support/programs.hpp"

namespace tarnwick::testing_report {

namespace fs = std::filesystem;

using testing_support::lines_of;
using testing_support::read_file;
using testing_support::RunResult;
using testing_support::ScratchDir;
using testing_support::write_file;

// An empty line gives one empty field, and a tab at either end gives an empty field there, so
// "a<TAB><TAB>b" splits into "a", "" and "b". Tests can therefore count columns without losing
// blank cells.
inline std::vector<std::string> split_tab(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos) return fields;
        start = tab + 1;
    }
}

// Runs tarnwick-report with these arguments (without the program name).
inline RunResult run_report(const std::vector<std::string>& args) {
    // The pointers borrow the characters of args, which must stay unchanged until report_main
    // returns.
    std::vector<const char*> argv{"tarnwick-report"};
    for (const std::string& a : args) argv.push_back(a.c_str());
    std::ostringstream out, err;
    const int status = report_main(static_cast<int>(argv.size()), argv.data(), out, err);
    return {status, out.str(), err.str()};
}

inline std::string fixture(const std::string& name) { return std::string(TARNWICK_TEST_DATA) + "/report/" + name; }

// A parsed XML element. The reader below is written from the XML 1.0 rules
// for what the figure uses (declaration, comments, elements, attributes,
// character data, the five entities and character references); anything
// else, or anything not well-formed, is an error.
struct XmlElement {
    std::string name;
    std::map<std::string, std::string> attributes;
    std::vector<XmlElement> children;
    std::string text;  // character data directly inside, entities resolved

    // Every element below this one (not itself) with this name, depth first.
    void collect(const std::string& tag, std::vector<const XmlElement*>& found) const {
        // A match is recorded before its own children are searched, so for a g inside a g the
        // outer one comes first, as in the document. The search also goes on below a match.
        for (const XmlElement& c : children) {
            if (c.name == tag) found.push_back(&c);
            c.collect(tag, found);
        }
    }
    // The pointers lead into this element's own tree, so they hold only while that tree exists and
    // no children are added or moved.
    std::vector<const XmlElement*> all(const std::string& tag) const {
        std::vector<const XmlElement*> found;
        collect(tag, found);
        return found;
    }
    // A missing attribute and one written as "" both come back empty; look in attributes to tell
    // them apart.
    std::string attr(const std::string& key) const {
        const auto it = attributes.find(key);
        return it == attributes.end() ? std::string() : it->second;
    }
};

// Recursive descent over one string, with p_ as the shared cursor. Each step moves p_ past what it
// accepted; a step that fails stores a message in error_ and leaves p_ near the fault, and parse()
// adds that offset. The cursor is not rewound, so use a new reader for each text.
class XmlReader {
public:
    explicit XmlReader(const std::string& text) : s_(text) {}

    // The root element; false with a message at the first fault.
    bool parse(XmlElement& root, std::string& error) {
        // The declaration counts only at offset 0. After a leading blank it reaches element(),
        // which fails at the '?' with "a name expected".
        if (s_.compare(0, 5, "<?xml") == 0) {
            const std::size_t end = s_.find("?>");
            if (end == std::string::npos) return fail("unterminated XML declaration", error);
            p_ = end + 2;
        }
        skip_misc();
        if (!element(root)) return fail(error_, error);
        skip_misc();
        // A second root element or stray text leaves p_ short of the end.
        if (p_ != s_.size()) return fail("content after the root element", error);
        return true;
    }

private:
    // Adds the offset once, at the top level; bad() only stores the words, since p_ stands still
    // while the recursion unwinds.
    bool fail(const std::string& what, std::string& error) {
        error = what + " at offset " + std::to_string(p_);
        return false;
    }
    bool bad(const std::string& what) {
        error_ = what;
        return false;
    }
    // The cast matters for bytes above 127: isalnum is undefined for negative values. Digits, '-',
    // '.' and ':' pass here, but name() refuses them as a first character.
    static bool name_char(char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == ':' || c == '.';
    }
    void skip_space() {
        while (p_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[p_]))) ++p_;
    }
    void skip_misc() {
        for (;;) {
            skip_space();
            // p_ may equal the size here; compare then sees an empty piece and finds no match. It
            // would throw only beyond the end, which p_ never passes.
            if (s_.compare(p_, 4, "<!--") == 0) {
                // The search starts after the four opening characters so that "<!-->" does not
                // close itself with its own dashes.
                const std::size_t end = s_.find("-->", p_ + 4);
                // p_ stays on the unfinished comment, so the caller reports it: as a missing name
                // before the root, or as content after it.
                if (end == std::string::npos) return;
                p_ = end + 3;
            } else {
                return;
            }
        }
    }
    bool name(std::string& out) {
        const std::size_t start = p_;
        if (p_ >= s_.size() || !(std::isalpha(static_cast<unsigned char>(s_[p_])) || s_[p_] == '_')) {
            return bad("a name expected");
        }
        while (p_ < s_.size() && name_char(s_[p_])) ++p_;
        out = s_.substr(start, p_ - start);
        return true;
    }
    // Character data up to `stop`, with entities resolved; '<' is not allowed.
    bool chars(char stop, std::string& out) {
        // Stops on the stop character without consuming it. Running out of text also returns true,
        // so callers must check p_ against the size themselves.
        while (p_ < s_.size() && s_[p_] != stop) {
            const char c = s_[p_];
            // Reached only for attribute values; in element text '<' is the stop character.
            if (c == '<') return bad("'<' in character data or an attribute value");
            if (c == '&') {
                const std::size_t semi = s_.find(';', p_);
                // Allows up to nine characters between '&' and ';', which keeps a bare '&' from
                // pairing with a semicolon far away.
                if (semi == std::string::npos || semi - p_ > 10) return bad("'&' that starts no entity");
                const std::string ent = s_.substr(p_ + 1, semi - p_ - 1);
                static const std::map<std::string, std::string> named = {
                    {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"}};
                if (named.count(ent)) {
                    out += named.at(ent);
                } else if (ent.size() > 1 && ent[0] == '#') {
                    out += '?';  // a character reference; its code point does not matter here
                } else {
                    return bad("unknown entity &" + ent + ";");
                }
                // The replacement goes straight to out and is not scanned again, so "&amp;lt;"
                // yields the text "&lt;".
                p_ = semi + 1;
                continue;
            }
            out += c;
            ++p_;
        }
        return true;
    }
    // Expects a fresh element, since text and children are appended. On success p_ stands just
    // after the closing '>'.
    bool element(XmlElement& e) {
        if (p_ >= s_.size() || s_[p_] != '<') return bad("'<' expected");
        ++p_;
        if (!name(e.name)) return false;
        for (;;) {
            // Remembers where the blanks began, so that x="1"y="2" is refused: no blank was
            // skipped before y. The "/>" and ">" checks come first because they need no blank.
            const std::size_t before = p_;
            skip_space();
            if (p_ >= s_.size()) return bad("unterminated start tag <" + e.name);
            if (s_.compare(p_, 2, "/>") == 0) {
                p_ += 2;
                return true;
            }
            if (s_[p_] == '>') {
                ++p_;
                break;
            }
            if (p_ == before) return bad("blank expected between attributes of <" + e.name);
            std::string key;
            if (!name(key)) return false;
            skip_space();
            if (p_ >= s_.size() || s_[p_] != '=') return bad("'=' expected after attribute " + key);
            ++p_;
            skip_space();
            if (p_ >= s_.size() || (s_[p_] != '"' && s_[p_] != '\'')) return bad("quoted value expected for " + key);
            const char quote = s_[p_++];
            std::string value;
            if (!chars(quote, value)) return false;
            if (p_ >= s_.size()) return bad("unterminated value of " + key);
            ++p_;
            // emplace keeps the first value and reports false for a repeated key.
            if (!e.attributes.emplace(key, value).second) return bad("attribute " + key + " given twice");
        }
        for (;;) {
            // Text from between all children gathers in one string: "a<b/>c" gives "ac".
            if (!chars('<', e.text)) return false;
            if (p_ >= s_.size()) return bad("element <" + e.name + "> not closed");
            // Comments must be handled before the child case, where the '!' would fail as a name.
            if (s_.compare(p_, 4, "<!--") == 0) {
                const std::size_t end = s_.find("-->", p_ + 4);
                if (end == std::string::npos) return bad("unterminated comment");
                p_ = end + 3;
                continue;
            }
            if (s_.compare(p_, 2, "</") == 0) {
                p_ += 2;
                std::string closing;
                if (!name(closing)) return false;
                if (closing != e.name) return bad("</" + closing + "> closes <" + e.name + ">");
                skip_space();
                if (p_ >= s_.size() || s_[p_] != '>') return bad("'>' expected");
                ++p_;
                return true;
            }
            XmlElement child;
            if (!element(child)) return false;
            e.children.push_back(std::move(child));
        }
    }

    const std::string s_;
    std::size_t p_ = 0;
    std::string error_;
};

}  // namespace tarnwick::testing_report
