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
    size_t length;
    pugi::xml_attribute_struct *attribute;
    bool ascii;
};

Key makeKey(pugi::xml_attribute_struct *attribute, const char *name)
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
    return {head, name, length, attribute, bits < 0x80};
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

void relink(pugi::xml_node element, const std::vector<Key> &sorted)
{
    const size_t count = sorted.size();
    auto at = [&](size_t i) { return reinterpret_cast<AttributeRecord *>(sorted[i].attribute); };
    for (size_t i = 0; i < count; ++i) {
        at(i)->next = i + 1 < count ? at(i + 1) : nullptr;
        at(i)->previousCyclic = at(i == 0 ? count - 1 : i - 1);
    }
    record(element)->firstAttribute = at(0);
}

// Rebuilds the attributes through the public interface; used when the layout check fails.
void rebuild(pugi::xml_node element, const std::vector<Key> &sorted)
{
    std::vector<std::pair<std::string, std::string>> copies;
    copies.reserve(sorted.size());
    for (const Key &key : sorted) {
        const pugi::xml_attribute attribute(key.attribute);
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

pugi::xml_attribute sortAttributes(pugi::xml_node element)
{
    const bool records = NodeRecords::usable();
    thread_local std::vector<Key> keys;
    keys.clear();
    if (records) {
        for (AttributeRecord *attribute = record(element)->firstAttribute; attribute;
             attribute = attribute->next)
            keys.push_back(makeKey(reinterpret_cast<pugi::xml_attribute_struct *>(attribute),
                                   attribute->name ? attribute->name : ""));
    } else {
        for (pugi::xml_attribute attribute = element.first_attribute(); attribute;
             attribute = attribute.next_attribute())
            keys.push_back(makeKey(attribute.internal_object(), attribute.name()));
    }

    // Insertion sort: stable, and elements carry few attributes.
    bool moved = false;
    pugi::xml_attribute_struct *duplicate = nullptr;
    for (size_t i = 1; i < keys.size(); ++i) {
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
    if (duplicate)
        return pugi::xml_attribute(duplicate);
    if (moved) {
        if (records)
            relink(element, keys);
        else
            rebuild(element, keys);
    }
    return {};
}

} // namespace AttributeOrder
