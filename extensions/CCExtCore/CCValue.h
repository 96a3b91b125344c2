#ifndef STAGE2D_EXTENSIONS_CCEXTCORE_CCVALUE_H
#define STAGE2D_EXTENSIONS_CCEXTCORE_CCVALUE_H

// Typed values: small values of one of thirteen kinds with a text form, a
// number-list form and per-component arithmetic. Key frames store and
// interpolate them. Values are plain heap objects owned by their holder.

#include <map>
#include <string>
#include <vector>

#include "ccTypes.h"
#include "cocoa/CCGeometry.h"
#include "cocoa/CCObject.h"

namespace stage2d {
namespace extension {

enum EValueType : signed char {
    EValueType_Char = 0,
    EValueType_UChar = 1,
    EValueType_Short = 2,
    EValueType_UShort = 3,
    EValueType_Int = 4,
    EValueType_UInt = 5,
    EValueType_Float = 6,
    EValueType_Bool = 7,
    EValueType_String = 8,
    EValueType_Point = 9,
    EValueType_Size = 10,
    EValueType_Rect = 11,
    EValueType_Color = 12,
};

class CCValue {
public:
    explicit CCValue(EValueType type) : m_eType(type) {}
    virtual ~CCValue() {}

    EValueType GetType() const { return m_eType; }

    virtual const char* GetTypeString() const = 0;
    virtual void FromString(const std::string& text) = 0;
    // Copies into `target` and returns it; with null, into a new value of
    // this class owned by the caller. A target of another kind is returned
    // unchanged.
    virtual CCValue* Copy(CCValue* target) = 0;
    virtual std::vector<float> GetNumberList() const = 0;
    // Reads as many leading numbers as the value has components; components
    // the list is too short for stay as they are.
    virtual void SetNumberList(std::vector<float>& numbers) = 0;
    // Per component, with a value of the same kind; another kind is ignored.
    // Integer kinds wrap to their width; Scale truncates toward zero.
    virtual void Add(CCValue& other) = 0;
    virtual void Sub(CCValue& other) = 0;
    virtual void Mul(CCValue& other) = 0;
    virtual void Scale(float factor) = 0;

private:
    EValueType m_eType;
};

// The six integer kinds differ only in width, sign and names.
template <class Derived, typename T, EValueType Code>
class CCValueInteger : public CCValue {
public:
    CCValueInteger() : CCValue(Code), m_value(0) {}
    explicit CCValueInteger(T value) : CCValue(Code), m_value(value) {}

    virtual void FromString(const std::string& text) override;
    virtual CCValue* Copy(CCValue* target) override;
    virtual std::vector<float> GetNumberList() const override;
    virtual void SetNumberList(std::vector<float>& numbers) override;
    virtual void Add(CCValue& other) override;
    virtual void Sub(CCValue& other) override;
    virtual void Mul(CCValue& other) override;
    virtual void Scale(float factor) override;

    T m_value;
};

class CCValueChar : public CCValueInteger<CCValueChar, signed char, EValueType_Char> {
public:
    using CCValueInteger::CCValueInteger;
    virtual const char* GetTypeString() const override { return "char"; }
};

class CCValueUChar : public CCValueInteger<CCValueUChar, unsigned char, EValueType_UChar> {
public:
    using CCValueInteger::CCValueInteger;
    virtual const char* GetTypeString() const override { return "uchar"; }
};

class CCValueShort : public CCValueInteger<CCValueShort, short, EValueType_Short> {
public:
    using CCValueInteger::CCValueInteger;
    virtual const char* GetTypeString() const override { return "short"; }
};

class CCValueUShort : public CCValueInteger<CCValueUShort, unsigned short, EValueType_UShort> {
public:
    using CCValueInteger::CCValueInteger;
    virtual const char* GetTypeString() const override { return "ushort"; }
};

class CCValueInt : public CCValueInteger<CCValueInt, int, EValueType_Int> {
public:
    using CCValueInteger::CCValueInteger;
    virtual const char* GetTypeString() const override { return "int"; }
};

class CCValueUInt : public CCValueInteger<CCValueUInt, unsigned int, EValueType_UInt> {
public:
    using CCValueInteger::CCValueInteger;
    virtual const char* GetTypeString() const override { return "uint"; }
};

// Kinds made of N float components (float, point, size, rect, colour): the
// number list and the arithmetic work component by component, through the
// derived class's Component(i).
template <class Derived, int N, EValueType Code>
class CCValueFloats : public CCValue {
public:
    CCValueFloats() : CCValue(Code) {}

    virtual CCValue* Copy(CCValue* target) override;
    virtual std::vector<float> GetNumberList() const override;
    virtual void SetNumberList(std::vector<float>& numbers) override;
    virtual void Add(CCValue& other) override;
    virtual void Sub(CCValue& other) override;
    virtual void Mul(CCValue& other) override;
    virtual void Scale(float factor) override;
};

class CCValueFloat : public CCValueFloats<CCValueFloat, 1, EValueType_Float> {
public:
    CCValueFloat() : m_value(0.0f) {}
    explicit CCValueFloat(float value) : m_value(value) {}

    virtual const char* GetTypeString() const override { return "float"; }
    virtual void FromString(const std::string& text) override;
    float& Component(int) { return m_value; }

    float m_value;
};

// Kinds without numbers (bool, string): no number list and no arithmetic.
template <class Derived, typename T, EValueType Code>
class CCValueNoNumbers : public CCValue {
public:
    CCValueNoNumbers() : CCValue(Code), m_value() {}
    explicit CCValueNoNumbers(const T& value) : CCValue(Code), m_value(value) {}

    virtual CCValue* Copy(CCValue* target) override;
    virtual std::vector<float> GetNumberList() const override { return std::vector<float>(); }
    virtual void SetNumberList(std::vector<float>& numbers) override {}
    virtual void Add(CCValue& other) override {}
    virtual void Sub(CCValue& other) override {}
    virtual void Mul(CCValue& other) override {}
    virtual void Scale(float factor) override {}

    T m_value;
};

// Text form: exactly "true" is true.
class CCValueBool : public CCValueNoNumbers<CCValueBool, bool, EValueType_Bool> {
public:
    using CCValueNoNumbers::CCValueNoNumbers;
    virtual const char* GetTypeString() const override { return "bool"; }
    virtual void FromString(const std::string& text) override;
};

// Text form: the text itself.
class CCValueString : public CCValueNoNumbers<CCValueString, std::string, EValueType_String> {
public:
    using CCValueNoNumbers::CCValueNoNumbers;
    virtual const char* GetTypeString() const override { return "string"; }
    virtual void FromString(const std::string& text) override;
};

// Text form "x,y"; without a comma the value stays.
class CCValuePoint : public CCValueFloats<CCValuePoint, 2, EValueType_Point> {
public:
    CCValuePoint() {}
    CCValuePoint(float x, float y) : m_value(x, y) {}
    explicit CCValuePoint(const CCPoint& value) : m_value(value) {}

    virtual const char* GetTypeString() const override { return "point"; }
    virtual void FromString(const std::string& text) override;
    float& Component(int i) { return i == 0 ? m_value.x : m_value.y; }

    CCPoint m_value;
};

// Text form "width,height"; without a comma the value stays (logged).
class CCValueSize : public CCValueFloats<CCValueSize, 2, EValueType_Size> {
public:
    CCValueSize() {}
    CCValueSize(float width, float height) : m_value(width, height) {}
    explicit CCValueSize(const CCSize& value) : m_value(value) {}

    virtual const char* GetTypeString() const override { return "size"; }
    virtual void FromString(const std::string& text) override;
    float& Component(int i) { return i == 0 ? m_value.width : m_value.height; }

    CCSize m_value;
};

// Text form "x,y,width,height"; with fewer commas the value stays (logged).
class CCValueRect : public CCValueFloats<CCValueRect, 4, EValueType_Rect> {
public:
    CCValueRect() {}
    CCValueRect(float x, float y, float width, float height) : m_value(x, y, width, height) {}
    explicit CCValueRect(const CCRect& value) : m_value(value) {}

    virtual const char* GetTypeString() const override { return "rect"; }
    virtual void FromString(const std::string& text) override;
    float& Component(int i);

    CCRect m_value;
};

// Three unclamped float channels. Text form "r,g,b" of integers; with fewer
// commas the value stays (logged).
class CCValueColor : public CCValueFloats<CCValueColor, 3, EValueType_Color> {
public:
    CCValueColor() : r(255.0f), g(255.0f), b(255.0f) {}
    CCValueColor(GLubyte red, GLubyte green, GLubyte blue) : r(red), g(green), b(blue) {}
    explicit CCValueColor(const ccColor3B& color) : r(color.r), g(color.g), b(color.b) {}

    virtual const char* GetTypeString() const override { return "color"; }
    virtual void FromString(const std::string& text) override;
    float& Component(int i) { return i == 0 ? r : i == 1 ? g : b; }

    void SetColor(const ccColor3B& color);
    // Each channel truncated toward zero; its low 8 bits make the byte.
    ccColor3B GetColor() const;

    float r;
    float g;
    float b;
};

// One prototype per kind code; makes values by code or by type name.
class CCValueManager : public CCObject {
public:
    CCValueManager();
    virtual ~CCValueManager();

    static CCValueManager* Create();
    // Holds a default prototype of every kind.
    static CCValueManager* CreateDefault();
    static CCValueManager* SharedManager();
    static void PurgeSharedManager();

    // Takes ownership; the code must be free.
    void RegistValue(CCValue* pValue);
    // Deletes the prototype registered under the value's code (not the
    // value passed in) or under the code; nothing when there is none.
    void UnregistValue(CCValue* pValue);
    void UnregistValue(char code);

    // The registered prototype (still owned here), or null.
    CCValue* GetValue(char code);
    // A new default value owned by the caller, or null for an unknown code.
    CCValue* CreateValue(char code);
    CCValue* CreateValueFromString(char code, const std::string& text);
    // The code whose type name is `name`; an unknown name is logged and
    // gives EValueType_Int.
    char ValueTypeFromString(const std::string& name);

private:
    std::map<signed char, CCValue*> m_mapValues;
};

} // namespace extension
} // namespace stage2d

#endif
