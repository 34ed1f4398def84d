#include "map/AttributeOrder.h"

#include "map/NodeRecords.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace AttributeOrder {
namespace {

using NodeRecords::AttributeRecord;
using NodeRecords::record;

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
        for (int i = 0; i < extra && (*s & 0xC0) == 0x80; ++i, ++s)
            c = (c << 6) | (*s & 0x3F);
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

// An attribute's name as the sort sees it. For an ASCII name, head holds its first eight bytes
// in order, so that names of equal length are mostly told apart by one comparison of integers.
struct Key {
    uint64_t head;
    const char *name;
    pugi::xml_attribute_struct *attribute;
    size_t length;
    bool ascii;
    size_t position; // in the element as read
};

Key makeKeyByBytes(pugi::xml_attribute_struct *attribute, const char *name)
{
    uint64_t head = 0;
    unsigned char bits = 0;
    size_t length = 0;
    for (; length < 8 && name[length]; ++length) {
        const auto c = static_cast<unsigned char>(name[length]);
        bits |= c;
        head |= static_cast<uint64_t>(c) << (56 - 8 * length);
    }
    for (; name[length]; ++length)
        bits |= static_cast<unsigned char>(name[length]);
    return { head, name, attribute, length, bits < 0x80, 0 };
}

constexpr uint64_t everyByte(unsigned char c)
{
    return 0x0101010101010101ULL * c;
}

// The eight bytes at text as one number whose most significant byte is the first.
uint64_t wordAt(const char *text)
{
    uint64_t word;
    std::memcpy(&word, text, 8);
    if constexpr (std::endian::native == std::endian::little) {
        word = ((word & 0x00FF00FF00FF00FFULL) << 8) | ((word >> 8) & 0x00FF00FF00FF00FFULL);
        word = ((word & 0x0000FFFF0000FFFFULL) << 16) | ((word >> 16) & 0x0000FFFF0000FFFFULL);
        word = (word << 32) | (word >> 32);
    }
    return word;
}

// The same key from a name that may be read eight bytes at a time past its end.
Key makeKeyByWords(pugi::xml_attribute_struct *attribute, const char *name)
{
    constexpr uint64_t high = everyByte(0x80);
    uint64_t bits = 0;
    uint64_t head = 0;
    size_t length = 0;
    for (;;) {
        uint64_t word = wordAt(name + length);
        // The top bit of each zero byte; exact, as no sum carries into the next byte.
        const uint64_t zeros = ~(((word & ~high) + ~high) | word) & high;
        const int count = zeros ? std::countl_zero(zeros) / 8 : 8;
        if (count < 8)
            word &= ~(~uint64_t(0) >> (8 * count));
        if (length == 0)
            head = word;
        bits |= word;
        length += static_cast<size_t>(count);
        if (count < 8)
            break;
    }
    return { head, name, attribute, length, (bits & high) == 0, 0 };
}

int compareKeys(const Key &a, const Key &b)
{
    if (a.ascii && b.ascii) {
        if (a.length != b.length)
            return a.length < b.length ? -1 : 1;
        if (a.head != b.head)
            return a.head < b.head ? -1 : 1;
        return a.length > 8 ? std::memcmp(a.name + 8, b.name + 8, a.length - 8) : 0;
    }
    return compareNames(a.name, b.name);
}

// Fills keys with up to capacity attributes of element; returns how many it has.
size_t collectKeys(pugi::xml_node element, PaddedText padded, Key *keys, size_t capacity)
{
    size_t count = 0;
    if (NodeRecords::usable()) {
        for (AttributeRecord *attribute = record(element)->firstAttribute; attribute;
             attribute = attribute->next, ++count) {
            if (count >= capacity)
                continue;
            const char *name = attribute->name ? attribute->name : "";
            auto *handle = reinterpret_cast<pugi::xml_attribute_struct *>(attribute);
            keys[count] = name >= padded.begin && name < padded.end ? makeKeyByWords(handle, name)
                                                                    : makeKeyByBytes(handle, name);
            keys[count].position = count;
        }
    } else {
        for (pugi::xml_attribute attribute = element.first_attribute(); attribute;
             attribute = attribute.next_attribute(), ++count) {
            if (count >= capacity)
                continue;
            keys[count] = makeKeyByBytes(attribute.internal_object(), attribute.name());
            keys[count].position = count;
        }
    }
    return count;
}

void relink(pugi::xml_node element, const Key *sorted, size_t count)
{
    auto at = [&](size_t i) { return reinterpret_cast<AttributeRecord *>(sorted[i].attribute); };
    for (size_t i = 0; i < count; ++i) {
        at(i)->next = i + 1 < count ? at(i + 1) : nullptr;
        at(i)->previousCyclic = at(i == 0 ? count - 1 : i - 1);
    }
    record(element)->firstAttribute = at(0);
}

// Rebuilds the attributes through the public interface; used when the layout check fails.
void rebuild(pugi::xml_node element, const Key *sorted, size_t count)
{
    std::vector<std::pair<std::string, std::string>> copies;
    copies.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const pugi::xml_attribute attribute(sorted[i].attribute);
        copies.emplace_back(attribute.name(), attribute.value());
    }
    while (element.first_attribute())
        element.remove_attribute(element.first_attribute());
    for (const auto &[name, value] : copies)
        element.append_attribute(name.c_str()).set_value(value.c_str());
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

pugi::xml_attribute sortAttributes(pugi::xml_node element, PaddedText padded)
{
    // Most elements carry a handful of attributes; more than fit here go to the heap.
    constexpr size_t inlineCount = 32;
    Key inlineKeys[inlineCount];
    std::vector<Key> moreKeys;
    Key *keys = inlineKeys;
    size_t count = collectKeys(element, padded, inlineKeys, inlineCount);
    if (count > inlineCount) {
        moreKeys.resize(count);
        keys = moreKeys.data();
        count = collectKeys(element, padded, keys, count);
    }

    bool moved = false;
    pugi::xml_attribute_struct *duplicate = nullptr;
    if (count <= inlineCount) {
        // Insertion sort: stable, and most elements carry few attributes. It meets the repeated
        // names in the order in which they were read, so the first repeat is the one it finds.
        for (size_t i = 1; i < count; ++i) {
            const Key key = keys[i];
            size_t j = i;
            while (j > 0) {
                const int order = compareKeys(key, keys[j - 1]);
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
    } else {
        // A stranger's element may carry any number: a merge sort keeps equal names in the order
        // read, as the insertion sort does, in n log n. Equal names then stand side by side; the
        // repeat reported is the one read first, as above.
        std::stable_sort(
            keys, keys + count, [](const Key &a, const Key &b) { return compareKeys(a, b) < 0; });
        size_t firstRepeat = count;
        for (size_t i = 0; i < count; ++i) {
            if (keys[i].position != i)
                moved = true;
            if (i > 0 && keys[i].position < firstRepeat && compareKeys(keys[i - 1], keys[i]) == 0) {
                firstRepeat = keys[i].position;
                duplicate = keys[i].attribute;
            }
        }
    }
    if (duplicate)
        return pugi::xml_attribute(duplicate);
    if (moved) {
        if (NodeRecords::usable())
            relink(element, keys, count);
        else
            rebuild(element, keys, count);
    }
    return {};
}

} // namespace AttributeOrder
