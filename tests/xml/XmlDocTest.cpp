/*
 * Tests CXmlDoc, which holds a document as a single text string in m_text plus positions into it:
 * m_mainPos for the current element and m_childPos for a selected child. Building calls rewrite
 * m_text in place and must keep these positions pointing at the right places. Navigation moves
 * only forward in document order, and entering or leaving an element changes the level that later
 * searches work at. LoadText parses the text and writes named records for any problems into
 * m_result, but even text it rejects stays navigable. The last test is differential: it edits
 * random documents at every element and checks that each edited text reloads into the tree the
 * edit intended.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "xml/XmlDoc.h"

namespace {

// With this flag, AddElement puts the new element under the current element; without it (0), the
// new element goes beside the current one.
const int kChild = CXmlDoc::MNF_CHILD;

TEST(XmlDocBuild, EmptyElementThenChildren)
{
    CXmlDoc doc;
    ASSERT_TRUE(doc.AddElement("a", nullptr, 0));
    // An element with no value is written self-closed, followed by CRLF; adding a child turns it
    // into separate start and end tags, each on its own line.
    EXPECT_EQ(doc.m_text, "<a/>\r\n");
    ASSERT_TRUE(doc.AddElement("b", "1", kChild));
    EXPECT_EQ(doc.m_text, "<a>\r\n<b>1</b>\r\n</a>\r\n");
    ASSERT_TRUE(doc.AddElement("c", 2, kChild));
    EXPECT_EQ(doc.m_text, "<a>\r\n<b>1</b>\r\n<c>2</c>\r\n</a>\r\n");
    // The text is copied first, because LoadText is given a buffer belonging to this same
    // document.
    EXPECT_TRUE(doc.LoadText(std::string(doc.m_text).c_str()));
}

TEST(XmlDocBuild, FiveLinesWithAttributes)
{
    CXmlDoc doc;
    ASSERT_TRUE(doc.AddElement("a", nullptr, 0));
    // After a top-level AddElement, the new element is the main position, so x goes on a.
    ASSERT_TRUE(doc.SetAttribute(doc.m_mainPos, "x", "1", 0));
    ASSERT_TRUE(doc.AddElement("b", nullptr, kChild));
    // b was added as the child position; entering it makes b the main position, so y goes on b and
    // c goes under b.
    ASSERT_TRUE(doc.EnterElement());
    ASSERT_TRUE(doc.SetAttribute(doc.m_mainPos, "y", "2", 0));
    ASSERT_TRUE(doc.AddElement("c", "3", kChild));
    EXPECT_EQ(doc.m_text, "<a x=\"1\">\r\n<b y=\"2\">\r\n<c>3</c>\r\n</b>\r\n</a>\r\n");
    // The positions still match the text after every edit.
    EXPECT_EQ(doc.GetElementText(doc.m_childPos), "3");
    EXPECT_EQ(doc.GetAttribute(doc.m_mainPos, "y"), "2");
    ASSERT_TRUE(doc.LeaveElement());
    EXPECT_EQ(doc.GetAttribute(doc.m_mainPos, "x"), "1");
}

TEST(XmlDocBuild, SiblingsAtDocumentAndChildLevel)
{
    CXmlDoc doc;
    ASSERT_TRUE(doc.AddElement("r", nullptr, 0));
    ASSERT_TRUE(doc.AddElement("p", nullptr, kChild));
    ASSERT_TRUE(doc.EnterElement());
    // Flag 0 at this level adds q after p inside r; after leaving, flag 0 adds s beside r at the
    // top.
    ASSERT_TRUE(doc.AddElement("q", "x", 0));  // sibling of p, inside r
    ASSERT_TRUE(doc.LeaveElement());
    ASSERT_TRUE(doc.AddElement("s", nullptr, 0));  // second top-level element
    EXPECT_EQ(doc.m_text, "<r>\r\n<p/>\r\n<q>x</q>\r\n</r>\r\n<s/>\r\n");
    // The built text is kept, but LoadText rejects two top-level elements and names the problem in
    // m_result.
    EXPECT_FALSE(doc.LoadText(std::string(doc.m_text).c_str()));  // root has a sibling
    EXPECT_NE(doc.m_result.find("root_has_sibling"), std::string::npos);
}

TEST(XmlDocBuild, AttributeReplaceAndEscape)
{
    CXmlDoc doc;
    ASSERT_TRUE(doc.AddElement("a", nullptr, 0));
    // In attribute values, a double quote becomes &quot; and an apostrophe becomes &apos;; setting
    // an existing name replaces its value in place, and a missing name reads back as empty.
    ASSERT_TRUE(doc.SetAttribute(doc.m_mainPos, "x", "1\"2", 0));
    EXPECT_EQ(doc.m_text, "<a x=\"1&quot;2\"/>\r\n");
    EXPECT_EQ(doc.GetAttribute(doc.m_mainPos, "x"), "1\"2");
    ASSERT_TRUE(doc.SetAttribute(doc.m_mainPos, "x", "3", 0));
    EXPECT_EQ(doc.m_text, "<a x=\"3\"/>\r\n");
    ASSERT_TRUE(doc.SetAttribute(doc.m_mainPos, "y", "'", 0));
    EXPECT_EQ(doc.m_text, "<a x=\"3\" y=\"&apos;\"/>\r\n");
    EXPECT_EQ(doc.GetAttribute(doc.m_mainPos, "z"), "");
}

TEST(XmlDocBuild, AttributesOfLoadedTags)
{
    struct Case {
        const char* text;
        const char* after;
    } cases[] = {
        {"<a x=1/>", "<a x=1 y=\"v\"/>"},
        {"<a x='1' >", "<a x='1' y=\"v\" >"},
        {"<a y=old></a>", "<a y=\"v\"></a>"},
        {"<a y></a>", "<a y=\"v\"></a>"},
        // a quote inside a token opens a quoted run, as when the tag's end was found
        {"<r q\">\r\n<m x=\"z>", "<r q\">\r\n<m x=\"z y=\"v\">"},
    };
    for (const Case& c : cases) {
        CXmlDoc doc;
        // The result is ignored, because some cases never close their element but are still
        // navigable.
        doc.LoadText(c.text);
        ASSERT_TRUE(doc.FindElement()) << c.text;
        ASSERT_TRUE(doc.SetAttribute(doc.m_mainPos, "y", "v", 0));
        EXPECT_EQ(doc.m_text, c.after);
        EXPECT_EQ(doc.GetAttribute(doc.m_mainPos, "y"), "v") << c.text;
    }
}

TEST(XmlDocBuild, ElementTextEscapesWithoutQuotes)
{
    CXmlDoc doc;
    ASSERT_TRUE(doc.AddElement("r", nullptr, 0));
    ASSERT_TRUE(doc.AddElement("t", "a<b&c\"'>", kChild));
    // Element text escapes <, & and >, but leaves both quote characters as they are.
    EXPECT_NE(doc.m_text.find("<t>a&lt;b&amp;c\"'&gt;</t>"), std::string::npos);
    EXPECT_EQ(doc.GetElementText(doc.m_childPos), "a<b&c\"'>");
}

TEST(XmlDocBuild, ChildWithoutCurrentElementFails)
{
    CXmlDoc doc;
    EXPECT_FALSE(doc.AddElement("a", "1", kChild));
    EXPECT_EQ(doc.m_text, "");
    EXPECT_FALSE(doc.EnterElement());
    EXPECT_FALSE(doc.LeaveElement());
    // With no element yet, every edit and level change fails, and the text stays empty.
    EXPECT_FALSE(doc.SetAttribute(0, "x", "1", 0));
}

TEST(XmlDocNavigate, ChildAndSiblingSearch)
{
    CXmlDoc doc;
    ASSERT_TRUE(doc.LoadText("<MFS event=\"x\"><method/></MFS>"));
    EXPECT_TRUE(doc.FindElement("MFS"));
    EXPECT_EQ(doc.GetAttribute(doc.m_mainPos, "event"), "x");
    EXPECT_TRUE(doc.FindChildElement("method"));
    // method sits under MFS, not beside it, so a sibling search from MFS does not find it.
    EXPECT_FALSE(doc.FindElement("method"));
}

TEST(XmlDocNavigate, DocumentOrderOnly)
{
    CXmlDoc doc;
    ASSERT_TRUE(doc.LoadText("<r><a>1</a><b>2</b><c>3</c></r>"));
    ASSERT_TRUE(doc.FindElement("r"));
    ASSERT_TRUE(doc.EnterElement());
    EXPECT_TRUE(doc.FindElement("c"));
    // Searches only move forward: once c is found, b lies behind the position.
    EXPECT_FALSE(doc.FindElement("b"));
    EXPECT_EQ(doc.GetElementText(doc.m_mainPos), "3");
    ASSERT_TRUE(doc.LeaveElement());
    // Entering again resumes after c rather than at r's first child, so a is not found, and an end
    // tag never matches as a name.
    ASSERT_TRUE(doc.EnterElement());  // back in r, after c
    EXPECT_FALSE(doc.FindElement("a"));
    EXPECT_FALSE(doc.FindElement("/r"));
}

TEST(XmlDocNavigate, NameStopsAtDelimiters)
{
    CXmlDoc doc;
    ASSERT_TRUE(doc.LoadText("<r><ab/><a x='1'/></r>"));
    ASSERT_TRUE(doc.FindElement());
    // ab is passed over and the a with x='1' is found, so the searched name compares only up to
    // the bracket and must end where the tag name ends.
    EXPECT_TRUE(doc.FindChildElement("a[1]"));
    EXPECT_EQ(doc.GetAttribute(doc.m_childPos, "x"), "1");
}

TEST(XmlDocParse, TruncatedMessageRecovers)
{
    CXmlDoc doc;
    EXPECT_FALSE(doc.LoadText("<MFS event=\"status query\"><method xmlns=\"state_response\"><result>200</result>"));
    // Nothing is closed, so the parse is rejected, but the elements before the cut are still
    // reachable.
    EXPECT_NE(doc.m_result.find("unended_start_tag"), std::string::npos);
    ASSERT_TRUE(doc.FindElement("MFS"));
    EXPECT_EQ(doc.GetAttribute(doc.m_mainPos, "event"), "status query");
    // Because MFS was never closed, method is treated as a following sibling of MFS, not as its
    // child.
    EXPECT_FALSE(doc.FindChildElement("method"));
    EXPECT_TRUE(doc.FindElement("method"));  // a following sibling now
    EXPECT_TRUE(doc.FindElement("result"));
    EXPECT_EQ(doc.GetElementText(doc.m_mainPos), "200");
}

TEST(XmlDocParse, IllFormedTexts)
{
    struct Case {
        const char* text;
        const char* record;
    } cases[] = {
        {"", ""},  // an empty text is simply not parsed
        {"just text", "no_root_element"},
        {"<a></b></a>", "lone_end_tag"},
        {"<a>< b</a>", "first_tag_syntax"},
        {"<a><!-- x</a>", "comment_tag_syntax"},
        {"<a><![CDATA[x</a>", "cdata_section_syntax"},
        {"<!DOCTYPE a [ <!x> <a/>", "doctype_tag_syntax"},
        {"<a><!x></a>", "exclamation_tag_syntax"},
        {"<a><b x=\"></a>", "unterminated_tag_syntax"},
        {"<a/><b/>", "root_has_sibling"},
    };
    for (const Case& c : cases) {
        CXmlDoc doc;
        EXPECT_FALSE(doc.LoadText(c.text)) << c.text;
        EXPECT_NE(doc.m_result.find(c.record), std::string::npos) << c.text << " -> " << doc.m_result;
    }
}

TEST(XmlDocParse, WellFormedNodeKinds)
{
    CXmlDoc doc;
    ASSERT_TRUE(doc.LoadText("<?xml version=\"1.0\"?>\r\n<!DOCTYPE r [<!ELEMENT r ANY>]>\r\n"
                             "<r a='x>y'><!-- c --><t>1<![CDATA[<2>]]><?p?>&amp;3</t></r>"));
    ASSERT_TRUE(doc.FindElement("r"));
    EXPECT_EQ(doc.GetAttribute(doc.m_mainPos, "a"), "x>y");
    ASSERT_TRUE(doc.FindChildElement("t"));
    // The text joins character data, CDATA content and resolved references while skipping the
    // comment and the processing instruction; an element with a child element has empty text.
    EXPECT_EQ(doc.GetElementText(doc.m_childPos), "1<2>&3");
    EXPECT_EQ(doc.GetElementText(doc.m_mainPos), "");  // has a child element
}

TEST(XmlDocParse, RecordsStayBounded)
{
    // 500 stray end tags would produce far more than 1100 characters if each got its own record,
    // so this checks that records do not grow without limit.
    std::string text = "<r>";
    for (int i = 0; i < 500; ++i)
        text += "</zz>";
    text += "</r>";
    CXmlDoc doc;
    EXPECT_FALSE(doc.LoadText(text.c_str()));
    EXPECT_LT(doc.m_result.size(), 1100u);
}

TEST(XmlDocParse, LargeDocumentGrowsTable)
{
    std::string text = "<r>";
    for (int i = 0; i < 70000; ++i)
        text += "<e/>";
    text += "</r>";
    CXmlDoc doc;
    // All 70000 children must still be reachable one by one after the load.
    ASSERT_TRUE(doc.LoadText(text.c_str()));
    ASSERT_TRUE(doc.FindElement("r"));
    ASSERT_TRUE(doc.EnterElement());
    int n = 0;
    while (doc.FindElement("e"))
        ++n;
    EXPECT_EQ(n, 70000);
}

TEST(XmlDocEscape, Unescape)
{
    // Numeric references in decimal and hex resolve, &AMP; resolves despite its case, and an
    // unknown name or a lone & is kept verbatim.
    EXPECT_EQ(CXmlDoc::UnescapeText("&#65;&#x42;&AMP;&foo;&"), "AB&&foo;&");
    EXPECT_EQ(CXmlDoc::UnescapeText("&lt;&gt;&quot;&apos;&#0;&#;"), "<>\"'&#0;&#;");
    // Known named entities come out as their UTF-8 bytes; the unknown ten-letter name is kept as
    // it is.
    EXPECT_EQ(CXmlDoc::UnescapeText("&eacute;&Eacute;&euro;"), "\xC3\xA9\xC3\x89\xE2\x82\xAC");
    EXPECT_EQ(CXmlDoc::UnescapeText("&thetasym;&abcdefghij;"), "\xCF\x91&abcdefghij;");
    // A length of 3 cuts the reference before its ';', so nothing is replaced.
    EXPECT_EQ(CXmlDoc::UnescapeText("&amp;x", 3), "&am");  // length bounds the reference
    EXPECT_EQ(CXmlDoc::UnescapeText(nullptr), "");
    // With MNF_WITHREFS, an existing reference is kept, and only the lone & is escaped.
    EXPECT_EQ(CXmlDoc::EscapeText("&amp;&x", CXmlDoc::MNF_WITHREFS), "&amp;&amp;x");
}

}  // namespace

namespace {

// What a document says, as its navigation reads it: per element its name,
// its text, its attribute "a" and its children.
struct Tree {
    std::string name, text, attr;
    std::vector<Tree> children;
    bool operator==(const Tree& o) const
    {
        return name == o.name && text == o.text && attr == o.attr && children == o.children;
    }
};

// Prints a tree as name(text|attr)[children], so that a failed EXPECT_EQ shows both trees.
std::ostream& operator<<(std::ostream& out, const Tree& t)
{
    out << t.name << "(" << t.text << "|" << t.attr << ")[";
    for (const Tree& c : t.children)
        out << c;
    return out << "]";
}

// Reads the siblings from the current position onward, recursing between EnterElement and
// LeaveElement; LeaveElement must put the main position back on t's element so that the next
// FindElement continues after it.
std::vector<Tree> ReadLevel(CXmlDoc& doc)
{
    std::vector<Tree> level;
    while (doc.FindElement()) {
        int pos = doc.m_mainPos;
        Tree t{doc.GetTagName(pos), doc.GetElementText(pos), doc.GetAttribute(pos, "a"), {}};
        doc.EnterElement();
        t.children = ReadLevel(doc);
        doc.LeaveElement();
        level.push_back(std::move(t));
    }
    return level;
}

Tree ReadTree(CXmlDoc& doc)
{
    std::vector<Tree> top = ReadLevel(doc);
    // Anything other than exactly one top-level element is wrapped under a placeholder name, so a
    // comparison with a real root fails visibly.
    return top.size() == 1 ? top[0] : Tree{"<not one root>", "", "", top};
}

// Random small documents over the tag forms the scanner accepts.
std::string RandomElement(std::mt19937& rng, int depth)
{
    // With one-letter names, every format fits easily in the 64-byte tag buffer.
    static const char* const kNames[] = {"a", "p", "q"};
    static const char* const kEmpty[] = {"<%s/>", "<%s />", "<%s//>", "<%s a=\"1\"/>", "<%s a='/'/>",
                                         "<%s a=x/>", "<%s\r\n/>", "<%s a=\"x\" //>"};
    static const char* const kOpen[] = {"<%s>", "<%s a=\"q\">", "<%s a='r' >", "<%s\t>"};
    static const char* const kText[] = {"", "t", "&amp;u", "<!--c-->", "<![CDATA[x]]>", "\r\n"};
    const char* name = kNames[rng() % 3];
    char tag[64];
    // Depth stops at 3, and each element has a one-in-three chance of being empty, so recursion
    // always ends.
    if (depth >= 3 || rng() % 3 == 0) {
        snprintf(tag, sizeof tag, kEmpty[rng() % 8], name);
        return tag;
    }
    snprintf(tag, sizeof tag, kOpen[rng() % 4], name);
    std::string out = tag;
    out += kText[rng() % 6];
    // Zero to three children, each followed by a text run.
    for (unsigned int n = rng() % 4; n > 0; --n)
        out += RandomElement(rng, depth + 1) + kText[rng() % 6];
    return out + "</" + name + ">";
}

// Navigates to the element at `path` (child indices from the root); it is
// then the main element, with no child selected.
void GoTo(CXmlDoc& doc, const std::vector<int>& path)
{
    for (size_t level = 0; level < path.size(); ++level) {
        if (level > 0)
            doc.EnterElement();
        for (int i = 0; i <= path[level]; ++i)
            doc.FindElement();
    }
}

Tree& At(Tree& root, const std::vector<int>& path)
{
    // path[0] is skipped, because root already is the top-level element.
    Tree* t = &root;
    for (size_t level = 1; level < path.size(); ++level)
        t = &t->children[static_cast<size_t>(path[level])];
    return *t;
}

void Paths(const Tree& t, std::vector<int>& path, std::vector<std::vector<int>>& out)
{
    // Paths are collected in preorder, root first, with each path a full copy.
    out.push_back(path);
    for (size_t i = 0; i < t.children.size(); ++i) {
        path.push_back(static_cast<int>(i));
        Paths(t.children[i], path, out);
        path.pop_back();
    }
}

// Differential: every element of many documents gets a child (with and
// without a value) and a sibling; the edited text must load back, well
// formed, into the tree the edit meant.
TEST(XmlDocBuild, EditedTextReloadsIntoTheEditedTree)
{
    // A fixed seed makes any failing document reproducible.
    std::mt19937 rng(11);
    int edits = 0;
    for (int round = 0; round < 400; ++round) {
        std::string text = RandomElement(rng, 0);
        CXmlDoc original;
        ASSERT_TRUE(original.LoadText(text.c_str())) << text;
        Tree tree = ReadTree(original);
        std::vector<int> path{0};
        std::vector<std::vector<int>> paths;
        Paths(tree, path, paths);
        for (const std::vector<int>& at : paths) {
            for (int kind = 0; kind < 3; ++kind) {
                // Kind 0 adds a child with value v, kind 1 adds a child without a value, and kind
                // 2 adds a sibling with value v.
                bool sibling = kind == 2;
                if (sibling && at.size() == 1)
                    continue;  // a second root is not a document
                CXmlDoc doc;
                // Each edit starts again from the original text, so edits never pile up.
                doc.LoadText(text.c_str());
                GoTo(doc, at);
                const char* value = kind == 1 ? nullptr : "v";
                if (!doc.AddElement("n", value, sibling ? 0 : CXmlDoc::MNF_CHILD))
                    continue;  // a refused edit leaves nothing to check
                ++edits;
                Tree expected = tree;
                Tree added{"n", value ? value : "", "", {}};
                if (sibling) {
                    std::vector<int> parent(at.begin(), at.end() - 1);
                    std::vector<Tree>& kids = At(expected, parent).children;
                    // The sibling goes immediately after the element at at.back() in its parent's
                    // list.
                    kids.insert(kids.begin() + at.back() + 1, added);
                } else {
                    At(expected, at).children.push_back(added);
                    At(expected, at).text.clear();  // an element with children has no text
                }
                CXmlDoc reloaded;
                EXPECT_TRUE(reloaded.LoadText(doc.m_text.c_str())) << text << "\n->\n" << doc.m_text;
                EXPECT_EQ(ReadTree(reloaded), expected) << text << "\n->\n" << doc.m_text;
            }
        }
    }
    // This keeps refused edits from silently passing the test.
    EXPECT_GT(edits, 1000);
}

}  // namespace
