// The envelope's sender block: the paragraphs that a bookmark of a fixed name covers, filled with the
// user's own address. A bookmark is what a user can add in Writer or Word, and it survives both .odt
// and .docx; a document without it is not touched.

#include "envelope/EnvelopeDocument.h"

#include <com/sun/star/container/XNameAccess.hpp>
#include <com/sun/star/container/XNamed.hpp>
#include <com/sun/star/lang/XMultiServiceFactory.hpp>
#include <com/sun/star/text/ControlCharacter.hpp>
#include <com/sun/star/text/XBookmarksSupplier.hpp>
#include <com/sun/star/text/XParagraphCursor.hpp>
#include <com/sun/star/text/XText.hpp>
#include <com/sun/star/text/XTextContent.hpp>
#include <com/sun/star/text/XTextCursor.hpp>
#include <com/sun/star/text/XTextRangeCompare.hpp>

#include <vector>

namespace quorlet {

namespace {

// The name users give the bookmark in their own envelopes (README, "Your own envelope").
const char* const SenderBookmarkName = "QuorletSender";

using css::text::XParagraphCursor;
using css::text::XTextCursor;

// A cursor as the range it spans (the bridge's references do not convert up by themselves).
Reference<css::text::XTextRange> range(const Reference<XTextCursor>& cursor)
{
    return Reference<css::text::XTextRange>(cursor.get());
}

// Replaces the text of `piece` with `line`. The new text goes in after the old text's first character
// before the old text goes, so that it takes that character's formatting (a bold call stays bold);
// replacing the whole text at once would drop the formatting with it.
void replaceKeepingFormat(const Reference<css::text::XText>& text, const Reference<XTextCursor>& piece,
                          const QString& line)
{
    const rtl::OUString old = piece->getString();
    if (old.isEmpty()) {
        if (!line.isEmpty())
            text->insertString(range(piece), toOUString(line), false);
        return;
    }
    const Reference<XTextCursor> inside = text->createTextCursorByRange(piece->getStart());
    inside->goRight(1, false);
    text->insertString(range(inside), toOUString(line), false);
    // Now: the old first character, the line, the rest of the old text.
    const Reference<XTextCursor> first = text->createTextCursorByRange(piece->getStart());
    first->goRight(1, true);
    first->setString(rtl::OUString());
    const Reference<XTextCursor> rest = text->createTextCursorByRange(piece->getStart());
    rest->goRight(sal_Int16(std::min<qsizetype>(line.size(), SAL_MAX_INT16)), false);
    rest->goRight(sal_Int16(std::min<sal_Int32>(old.getLength() - 1, SAL_MAX_INT16)), true);
    rest->setString(rtl::OUString());
}

} // namespace

bool writeSenderBlock(const Reference<css::frame::XModel>& document, const QStringList& lines)
{
    const Reference<css::text::XBookmarksSupplier> supplier{document, UNO_QUERY};
    if (lines.isEmpty() || !supplier.is())
        return false;
    const Reference<css::container::XNameAccess> bookmarks = supplier->getBookmarks();
    const rtl::OUString name = rtl::OUString::createFromAscii(SenderBookmarkName);
    if (!bookmarks.is() || !bookmarks->hasByName(name))
        return false;
    const Reference<css::text::XTextContent> mark{bookmarks->getByName(name), UNO_QUERY_THROW};
    const Reference<css::text::XTextRange> anchor = mark->getAnchor();
    const Reference<css::text::XText> text = anchor->getText();
    const Reference<css::text::XTextRangeCompare> compare{text, UNO_QUERY_THROW};
    const Reference<css::text::XTextRange> end = anchor->getEnd();

    // The block's paragraphs, each from where the paragraph (or the mark) begins to where it (or the
    // mark) ends. A mark that ends at the start of a paragraph, as a selection of whole lines does,
    // does not take that paragraph in.
    std::vector<Reference<XTextCursor>> pieces;
    const Reference<XTextCursor> walker = text->createTextCursorByRange(anchor->getStart());
    const Reference<XParagraphCursor> paragraphs{walker, UNO_QUERY_THROW};
    for (;;) {
        const Reference<XTextCursor> piece = text->createTextCursorByRange(walker->getStart());
        Reference<XParagraphCursor>(piece, UNO_QUERY_THROW)->gotoEndOfParagraph(true);
        // compareRegionEnds: 1 when the first ends before the second, 0 at the same place, -1 after.
        const bool last = compare->compareRegionEnds(range(piece), end) <= 0;
        if (last) {
            piece->gotoRange(end, true);
            if (!pieces.empty() && piece->isCollapsed())
                break;
        }
        pieces.push_back(piece);
        if (last || !paragraphs->gotoNextParagraph(false))
            break;
    }

    const auto count = qsizetype(pieces.size());
    // Paragraphs beyond the lines are emptied, not removed, so that nothing below them moves. Last
    // first: a paragraph's new text moves nothing in the paragraphs before it.
    for (qsizetype i = count - 1; i >= 0; --i)
        replaceKeepingFormat(text, pieces[std::size_t(i)], i < lines.size() ? lines.at(i) : QString());
    // Lines beyond the block's paragraphs: further paragraphs after its last, formatted as that one.
    const Reference<XTextCursor> blockEnd = text->createTextCursorByRange(pieces.back()->getEnd());
    for (qsizetype i = count; i < lines.size(); ++i) {
        text->insertControlCharacter(range(blockEnd), css::text::ControlCharacter::PARAGRAPH_BREAK, false);
        text->insertString(range(blockEnd), toOUString(lines.at(i)), false);
    }

    // The mark spans the block again (text typed at its edges falls outside it), for the next write.
    const Reference<XTextCursor> block = text->createTextCursorByRange(pieces.front()->getStart());
    block->gotoRange(blockEnd->getEnd(), true);
    text->removeTextContent(mark);
    const Reference<css::text::XTextContent> renewed{
        Reference<css::lang::XMultiServiceFactory>(document, UNO_QUERY_THROW)
            ->createInstance(rtl::OUString("com.sun.star.text.Bookmark")),
        UNO_QUERY_THROW};
    Reference<css::container::XNamed>(renewed, UNO_QUERY_THROW)->setName(name);
    text->insertTextContent(range(block), renewed, true);
    return true;
}

} // namespace quorlet
