// The anchor list of one test: typed on the console as item numbers separated by
// commas, with ranges, ended by a colon; every typed line echoed to the listing;
// a faulty list refused and asked for again; the accepted items marked.
#include <algorithm>
#include <cstdint>
#include <limits>

#include "items/items.h"
#include "recordio/record_format.h"

namespace {

constexpr std::int32_t ANCHOR_LINE_LENGTH = 72;
constexpr std::int32_t MAX_ANCHOR_ENTRIES = 100;
// Numbers are built in 64 bits and held at this ceiling once they reach it. Any
// number above the largest 32-bit integer lies outside every test, so nothing is
// lost, and ten times the ceiling is still far from overflow.
constexpr std::int64_t NUMBER_CEILING = 10'000'000'000;

constinit const Layout ANCHOR_LIST_REQUEST{
    "(' ENTER LIST OF ANCHOR ITEMS SEPARATE WITH COMMAS ','TERMINATE WITH COLON ',/)"};
constinit const Layout ANCHOR_LINE{"(72A1)"};
constinit const Layout ANCHOR_LINE_ECHO{"(2X,72A1)"};
constinit const Layout INCOMPLETE_RANGE{"(' INCOMPLETE RANGE')"};
constinit const Layout TOO_MANY_ANCHORS{"(' MORE THAN 100 ANCHOR ITEMS')"};
constinit const Layout NO_ANCHORS{"(' NO ANCHOR ITEMS IN THE LIST')"};
constinit const Layout ITEM_ID_OUTSIDE{"(' ITEM ID ',I6,' IS NOT BETWEEN 1 AND ',I3)"};

// The parser state of one list and the entries it has made.
struct AnchorScan {
    std::int64_t number1 = 0;          // the first number of the field
    std::int64_t number2 = 0;          // the second number of a range
    std::int32_t numberIndex = 1;      // which number the next digit goes into
    std::int32_t digitPosition = 1;    // 1 when the next digit begins a new number
    bool rangeFlag = false;            // a hyphen was read in this field
    bool endFlag = false;              // the colon was read
    bool incompleteRange = false;      // some range lacked a digit before or after its hyphen
    bool tooManyEntries = false;       // an entry found all MAX_ANCHOR_ENTRIES places taken
    std::int32_t entryCount = 0;       // entries held in entry
    std::int64_t entry[MAX_ANCHOR_ENTRIES]{};
};

// Enters first, first + 1, ..., last; an entry that finds the list full is not
// held, only noted.
void EnterNumbers(AnchorScan& scan, std::int64_t first, std::int64_t last) {
    for (std::int64_t id = first; id <= last; ++id) {
        if (scan.entryCount == MAX_ANCHOR_ENTRIES) {
            scan.tooManyEntries = true;
            return;
        }
        scan.entry[scan.entryCount] = id;
        ++scan.entryCount;
    }
}

// Ends the field at a comma or colon. A field without a digit enters nothing. A
// range is incomplete when its field has no digit before the first hyphen or
// none after the last one; a complete range from a larger to a smaller number
// enters nothing.
void FinishField(AnchorScan& scan) {
    if (scan.rangeFlag) {
        if (scan.digitPosition == 1) {
            scan.incompleteRange = true;
        } else {
            EnterNumbers(scan, scan.number1, scan.number2);
        }
    } else if (scan.digitPosition > 1) {
        EnterNumbers(scan, scan.number1, scan.number1);
    }
    scan.digitPosition = 1;
    scan.numberIndex = 1;
    scan.rangeFlag = false;
}

// Takes one character of the list. Digits build the number selected by the
// number index; any character other than a digit, comma, hyphen or colon is
// skipped and neither begins nor ends a number, so "1 2" is 12.
void ScanCharacter(AnchorScan& scan, char c) {
    if (c >= '0' && c <= '9') {
        std::int64_t& number = scan.numberIndex == 1 ? scan.number1 : scan.number2;
        const std::int64_t digit = c - '0';
        number = scan.digitPosition == 1 ? digit : std::min(number * 10 + digit, NUMBER_CEILING);
        ++scan.digitPosition;
    } else if (c == ',') {
        FinishField(scan);
    } else if (c == '-') {
        // Subtle: at the field's first hyphen digit position 1 means no digit in
        // the field so far. A later hyphen in the same field starts number 2 anew.
        if (!scan.rangeFlag && scan.digitPosition == 1) {
            scan.incompleteRange = true;
        }
        scan.rangeFlag = true;
        scan.numberIndex = 2;
        scan.digitPosition = 1;
    } else if (c == ':') {
        scan.endFlag = true;
        FinishField(scan);
    }
}

// Reads one 72-column line, echoes it to the listing as read, and scans it up
// to the colon or its end.
void ScanAnchorLine(std::int32_t listingUnit, AnchorScan& scan) {
    char line[ANCHOR_LINE_LENGTH];
    std::fill(line, line + ANCHOR_LINE_LENGTH, ' ');
    FormattedRead(KEYBOARD_UNIT, ANCHOR_LINE, {TextArray(line, ANCHOR_LINE_LENGTH, 1)});
    FormattedWrite(listingUnit, ANCHOR_LINE_ECHO, {TextArray(line, ANCHOR_LINE_LENGTH, 1)});
    for (std::int32_t column = 0; column < ANCHOR_LINE_LENGTH && !scan.endFlag; ++column) {
        ScanCharacter(scan, line[column]);
    }
}

// The request, then lines until one holds the colon; the parser state carries
// from one line to the next, so a number may continue on the next line.
void ScanAnchorList(std::int32_t listingUnit, AnchorScan& scan) {
    scan = AnchorScan{};
    FormattedWrite(SCREEN_UNIT, ANCHOR_LIST_REQUEST, {});
    while (!scan.endFlag) {
        ScanAnchorLine(listingUnit, scan);
    }
}

void RefuseList(std::int32_t listingUnit, const RecordFormat& message, std::initializer_list<ItemRef> values) {
    FormattedWrite(SCREEN_UNIT, message, values);
    FormattedWrite(listingUnit, message, values);
}

// True when the list may be used; otherwise its first fault, in the order
// below, is reported on the console and in the listing.
bool AcceptList(std::int32_t listingUnit, const AnchorScan& scan, std::int32_t itemCount) {
    if (scan.incompleteRange) {
        RefuseList(listingUnit, INCOMPLETE_RANGE, {});
        return false;
    }
    if (scan.tooManyEntries) {
        RefuseList(listingUnit, TOO_MANY_ANCHORS, {});
        return false;
    }
    if (scan.entryCount == 0) {
        RefuseList(listingUnit, NO_ANCHORS, {});
        return false;
    }
    for (std::int32_t k = 0; k < scan.entryCount; ++k) {
        const std::int64_t id = scan.entry[k];
        if (id < 1 || id > itemCount) {
            // A number beyond 32 bits is shown as the largest one, which no I6
            // field holds either: asterisks.
            const std::int32_t shown =
                static_cast<std::int32_t>(std::min<std::int64_t>(id, std::numeric_limits<std::int32_t>::max()));
            RefuseList(listingUnit, ITEM_ID_OUTSIDE, {Int(shown), Int(itemCount)});
            return false;
        }
    }
    return true;
}

}  // namespace

// Asks for the anchor list of the TO test (whichTest 1) or the FROM test (any
// other value) until one is accepted, then marks its items in isAnchor and sets
// entryCount (Out) to the number of entries, an item typed twice counting twice.
// Ends the run at the end of the keyboard input.
void EnterAnchorList(RunState& state, std::int32_t& entryCount, std::int32_t whichTest) {
    const bool toTest = whichTest == TO_TEST;
    AnchorList& anchors = toTest ? state.toAnchors : state.fromAnchors;
    const std::int32_t itemCount =
        std::clamp(toTest ? state.spec.toItemCount : state.spec.fromItemCount, 0, MAX_ITEMS);
    const std::int32_t listingUnit = state.spec.listingUnit;

    AnchorScan scan;
    do {
        ScanAnchorList(listingUnit, scan);
    } while (!AcceptList(listingUnit, scan, itemCount));

    entryCount = scan.entryCount;
    std::fill(anchors.isAnchor, anchors.isAnchor + itemCount, 0);
    for (std::int32_t k = 0; k < scan.entryCount; ++k) {
        anchors.isAnchor[scan.entry[k] - 1] = 1;
    }
}
