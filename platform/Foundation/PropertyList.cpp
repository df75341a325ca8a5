// SPDX-License-Identifier: MIT
// NSString propertyList: the text library's reading of old-style property-list text made into the
// platform's objects (strings, data, arrays, dictionaries). [any-thread]
#include "Foundation/FoundationPrivate.h"
#include "Foundation/NSString.h"
#include "text/PropertyListReader.h"

#include <utility>

namespace qlf {

namespace {

using quillane::text::PropertyListValue;

// A +1 object for the value, whose text moves into it.
id newObject(PropertyListValue& value) {
    switch (value.kind) {
    case PropertyListValue::Kind::String:
        return newString(std::move(value.text));
    case PropertyListValue::Kind::Data:
        return NSData::newDataWithBytes(value.text.data(), value.text.size());
    case PropertyListValue::Kind::Array: {
        NSRef<NSMutableArray> array = NSRef<NSMutableArray>::adopt(new NSMutableArray);
        for (PropertyListValue& element : value.elements)
            array->addObject(NSRef<NSObject>::adopt(newObject(element)).get());
        return array.detach();
    }
    case PropertyListValue::Kind::Dictionary:
        break;
    }
    NSRef<NSMutableDictionary> dict = NSRef<NSMutableDictionary>::adopt(new NSMutableDictionary);
    for (std::size_t i = 0; i < value.keys.size(); ++i) {
        const NSRef<NSObject> key = NSRef<NSObject>::adopt(newString(std::move(value.keys[i])));
        dict->setObject(NSRef<NSObject>::adopt(newObject(value.elements[i])).get(), key.get()); // later wins
    }
    return dict.detach();
}

} // namespace

id parsePropertyList(std::u16string_view text, std::string* error) {
    quillane::text::PropertyListError why;
    std::optional<PropertyListValue> value = quillane::text::PropertyListReader::read(text, &why);
    if (!value) {
        if (error) *error = why.message();
        return nullptr;
    }
    return newObject(*value);
}

} // namespace qlf
