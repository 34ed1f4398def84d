/*
 * Puts an element's attributes into one fixed order, shorter names first and equal lengths by
 * UTF-16 code unit, and reports a repeated name instead of sorting. sortAttributes collects a key
 * for each attribute, sorts the keys, and changes the element only when something moved and no
 * name repeats. The new order is then written either by relinking the parser's own records or,
 * when their layout cannot be used, by removing and appending the attributes.
 */
#include "import/AttributeOrder.h"

#include "import/NodeRecords.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace AttributeOrder {
namespace {

using NodeRecords::AttributeRecord;
using NodeRecords::record;

// Needs a non-empty list that holds exactly the attributes of the element, because any record left
// out would drop off the chain. The caller passes at least two.
void relink(pugi::xml_node element, const std::vector<pugi::xml_attribute> &sorted)
{
    const size_t count = sorted.size();
    for (size_t i = 0; i < count; ++i) {
        AttributeRecord *current = record(sorted[i]);
        current->next = i + 1 < count ? record(sorted[i + 1]) : nullptr;
        // The backward links form a ring while the forward ones end in null: for a, b, c the first
        // record's previousCyclic is c, which is how pugixml finds the last attribute.
        current->previousCyclic = record(sorted[i == 0 ? count - 1 : i - 1]);
    }
    NodeRecords::record(element)->firstAttribute = record(sorted.front());
}

// Rebuilds the attributes through the public interface; used when the layout check fails.
void rebuild(pugi::xml_node element, const std::vector<pugi::xml_attribute> &sorted)
{
    // Names and values are copied out first, since removing an attribute ends the life of its
    // strings.
    std::vector<std::pair<std::string, std::string>> copies;
    copies.reserve(sorted.size());
    for (const pugi::xml_attribute attribute : sorted)
        copies.emplace_back(attribute.name(), attribute.value());
    while (element.first_attribute())
        element.remove_attribute(element.first_attribute());
    for (const auto &[name, value] : copies)
        element.append_attribute(name.c_str()).set_value(value.c_str());
}

bool isAscii(const char *text, size_t length)
{
    for (size_t i = 0; i < length; ++i)
        if (static_cast<unsigned char>(text[i]) >= 0x80)
            return false;
    return true;
}

// The UTF-16 code units of a UTF-8 name (the reader has checked that it is valid UTF-8).
std::u16string utf16Units(const char *text)
{
    std::u16string units;
    const auto *s = reinterpret_cast<const unsigned char *>(text);
    while (*s) {
        char32_t c = *s;
        int extra = 0;
        if (c >= 0xF0) {
            c &= 0x07;
            extra = 3;
        } else if (c >= 0xE0) {
            c &= 0x0F;
            extra = 2;
        } else if (c >= 0xC0) {
            c &= 0x1F;
            extra = 1;
        }
        ++s;
        // Stops early at a byte that is not a continuation byte, so the terminating zero is not
        // stepped over.
        for (int i = 0; i < extra && (*s & 0xC0) == 0x80; ++i, ++s)
            c = (c << 6) | (*s & 0x3F);
        // Code points above the 16-bit range become a surrogate pair: U+1F600 leaves 0xF600, which
        // gives 0xD83D and 0xDE00.
        if (c >= 0x10000) {
            c -= 0x10000;
            units.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            units.push_back(static_cast<char16_t>(c));
        }
    }
    return units;
}

struct Key {
    pugi::xml_attribute attribute;
    const char *name;
    size_t length;
    bool ascii;
};

int compareKeys(const Key &a, const Key &b)
{
    // For ASCII names bytes and UTF-16 units coincide, so this shortcut agrees with compareNames:
    // "b" comes before "aa", and "aa" before "ab". The stored lengths save measuring the names
    // again at each comparison.
    if (a.ascii && b.ascii) {
        if (a.length != b.length)
            return a.length < b.length ? -1 : 1;
        return std::memcmp(a.name, b.name, a.length);
    }
    return compareNames(a.name, b.name);
}

} // namespace

int compareNames(const char *a, const char *b)
{
    const size_t lengthA = std::strlen(a);
    const size_t lengthB = std::strlen(b);
    if (isAscii(a, lengthA) && isAscii(b, lengthB)) {
        if (lengthA != lengthB)
            return lengthA < lengthB ? -1 : 1;
        return std::memcmp(a, b, lengthA);
    }
    const std::u16string unitsA = utf16Units(a);
    const std::u16string unitsB = utf16Units(b);
    if (unitsA.size() != unitsB.size())
        return unitsA.size() < unitsB.size() ? -1 : 1;
    return unitsA.compare(unitsB);
}

pugi::xml_attribute sortAttributes(pugi::xml_node element)
{
    pugi::xml_attribute first = element.first_attribute();
    if (!first || !first.next_attribute())
        return {};

    // Kept between calls to reuse its memory, hence the clear. The keys point at the element's own
    // name strings, which stay put until the sort is over.
    thread_local std::vector<Key> keys;
    keys.clear();
    auto addKey = [](pugi::xml_attribute attribute, const char *name) {
        // One pass finds both the length and whether a byte has its top bit set, by OR-ing all
        // bytes together.
        size_t length = 0;
        unsigned char bits = 0;
        while (name[length])
            bits |= static_cast<unsigned char>(name[length++]);
        keys.push_back({attribute, name, length, bits < 0x80});
    };
    if (NodeRecords::usable()) {
        for (AttributeRecord *attribute = record(first); attribute; attribute = attribute->next)
            addKey(NodeRecords::attribute(attribute), attribute->name ? attribute->name : "");
    } else {
        for (pugi::xml_attribute attribute = first; attribute; attribute = attribute.next_attribute())
            addKey(attribute, attribute.name());
    }

    // Insertion sort: stable, and elements carry few attributes.
    bool moved = false;
    pugi::xml_attribute duplicate;
    for (size_t i = 1; i < keys.size(); ++i) {
        const Key key = keys[i];
        size_t j = i;
        while (j > 0) {
            const int order = compareKeys(key, keys[j - 1]);
            // The keys before i are already sorted, so an equal name is met before the scan can
            // stop. The attribute kept is the first in document order whose name occurred earlier.
            if (order == 0 && !duplicate)
                duplicate = key.attribute;
            if (order >= 0)
                break;
            keys[j] = keys[j - 1];
            --j;
        }
        if (j != i) {
            keys[j] = key;
            moved = true;
        }
    }
    // With a duplicate the element is left as it was; an empty result means the names are distinct
    // and now in order.
    if (duplicate || !moved)
        return duplicate;

    thread_local std::vector<pugi::xml_attribute> sorted;
    sorted.clear();
    for (const Key &key : keys)
        sorted.push_back(key.attribute);
    if (NodeRecords::usable())
        relink(element, sorted);
    else
        rebuild(element, sorted);
    return {};
}

} // namespace AttributeOrder
