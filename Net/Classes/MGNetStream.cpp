/*
 * Packs and unpacks message fields in a byte string through a single cursor. The integer and
 * floating-point writers turn their value into an unsigned bit pattern for writeLE, which hands
 * bytes to writeBytes; strings and nested streams go to writeBytes directly. Numeric readers go
 * through readLE, while ReadString and ReadStream cut their bytes from the buffer themselves.
 * Since nothing in the bytes marks a field's type, fields must be read in the order and widths
 * they were written, and a stream just written needs SetPos(0) before it is read back.
 */
#include "MGNetStream.h"

#include <cstring>

unsigned int MGNetStream_SizeOf(unsigned int type)
{
    switch (type) {
    case EMGNDT_BOOL:
    case EMGNDT_CHAR:
    case EMGNDT_UCHAR:
        return 1;
    case EMGNDT_SHORT:
    case EMGNDT_USHORT:
        return 2;
    case EMGNDT_INT:
    case EMGNDT_UINT:
    // Not usable for skipping a string in the buffer: WriteString emits the text's length plus one
    // bytes.
    case EMGNDT_STRING:
    case EMGNDT_FLOAT:
        return 4;
    case EMGNDT_INT64:
    case EMGNDT_UINT64:
    case EMGNDT_DOUBLE:
        return 8;
    default:
        return 0;
    }
}

MGNetStream::MGNetStream()
    : m_nPos(0)
{
}

MGNetStream::MGNetStream(const std::string& bytes)
    : m_buffer(bytes)
    , m_nPos(0)
{
}

void MGNetStream::SetBuffer(const std::string& bytes)
{
    m_buffer = bytes;
    m_nPos = 0;
}

void MGNetStream::SetPos(unsigned int pos)
{
    // Keeps the cursor within the buffer; GetLeftLength subtracts unsigned values and would wrap
    // to a huge count otherwise.
    m_nPos = pos <= GetLength() ? pos : GetLength();
}

// Overwrites at the cursor and grows the buffer (zero-filled) only when the
// write runs past its end.
void MGNetStream::writeBytes(const void* data, size_t n)
{
    // With 6 bytes held, the cursor at 4 and n = 4, end is 8: two bytes are overwritten and the
    // buffer grows by two.
    const size_t end = static_cast<size_t>(m_nPos) + n;
    if (m_buffer.size() < end) {
        m_buffer.resize(end, '\0');
    }
    if (n > 0) {
        std::memcpy(&m_buffer[m_nPos], data, n);
    }
    m_nPos = static_cast<unsigned int>(end);
}

// Bytewise, so the host's byte order and alignment never matter.
void MGNetStream::writeLE(uint64_t value, size_t n)
{
    // Holds the widest value, so n must not exceed 8.
    unsigned char bytes[8];
    for (size_t i = 0; i < n; ++i) {
        // Lowest byte first: 0x1234 with n = 2 is stored as 34 12.
        bytes[i] = static_cast<unsigned char>(value >> (8 * i));
    }
    writeBytes(bytes, n);
}

bool MGNetStream::readLE(uint64_t& value, size_t n)
{
    if (GetLeftLength() < n) {
        // The leftover bytes are given up, so later reads fail too instead of decoding from the
        // middle of a field. The public readers return the same 0 for this as for a stored zero;
        // check GetLeftLength beforehand to tell them apart.
        m_nPos = GetLength();
        value = 0;
        return false;
    }
    const unsigned char* p = reinterpret_cast<const unsigned char*>(m_buffer.data()) + m_nPos;
    value = 0;
    for (size_t i = 0; i < n; ++i) {
        // Widened before the shift, as shifting a promoted int by up to 56 bits would be
        // undefined.
        value |= static_cast<uint64_t>(p[i]) << (8 * i);
    }
    m_nPos += static_cast<unsigned int>(n);
    return true;
}

void MGNetStream::WriteChar(int8_t value)
{
    writeLE(static_cast<uint8_t>(value), 1);
}
void MGNetStream::WriteUChar(uint8_t value)
{
    writeLE(value, 1);
}
void MGNetStream::WriteShort(int16_t value)
{
    writeLE(static_cast<uint16_t>(value), 2);
}
void MGNetStream::WriteUShort(uint16_t value)
{
    writeLE(value, 2);
}
void MGNetStream::WriteInt(int32_t value)
{
    writeLE(static_cast<uint32_t>(value), 4);
}
void MGNetStream::WriteUInt(uint32_t value)
{
    writeLE(value, 4);
}
void MGNetStream::WriteInt64(int64_t value)
{
    writeLE(static_cast<uint64_t>(value), 8);
}

void MGNetStream::WriteFloat(float value)
{
    uint32_t bits;
    // Copies the bit pattern rather than converting the number: 1.0f becomes 0x3F800000.
    std::memcpy(&bits, &value, sizeof(bits));
    writeLE(bits, 4);
}

void MGNetStream::WriteDouble(double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    writeLE(bits, 8);
}

void MGNetStream::WriteString(const std::string& value)
{
    // The terminator goes in with the bytes so a single grow covers both.
    std::string bytes(value);
    // ReadString stops at the first zero, so a value with a zero inside comes back cut and its
    // tail is read as the next field.
    bytes.push_back('\0');
    writeBytes(bytes.data(), bytes.size());
}

void MGNetStream::WriteStream(const MGNetStream* other)
{
    if (!other) {
        return;
    }
    // Copied first: writing a stream into itself must see its old bytes.
    const std::string bytes(other->m_buffer);
    writeBytes(bytes.data(), bytes.size());
}

int8_t MGNetStream::ReadChar()
{
    uint64_t v;
    return readLE(v, 1) ? static_cast<int8_t>(static_cast<uint8_t>(v)) : 0;
}

uint8_t MGNetStream::ReadUChar()
{
    // The detour through the signed type keeps the bits: 0xFF becomes -1, then 255 again.
    return static_cast<uint8_t>(ReadChar());
}

int16_t MGNetStream::ReadShort()
{
    uint64_t v;
    return readLE(v, 2) ? static_cast<int16_t>(static_cast<uint16_t>(v)) : 0;
}

uint16_t MGNetStream::ReadUShort()
{
    return static_cast<uint16_t>(ReadShort());
}

int32_t MGNetStream::ReadInt()
{
    uint64_t v;
    return readLE(v, 4) ? static_cast<int32_t>(static_cast<uint32_t>(v)) : 0;
}

uint32_t MGNetStream::ReadUInt()
{
    return static_cast<uint32_t>(ReadInt());
}

int64_t MGNetStream::ReadInt64()
{
    uint64_t v;
    return readLE(v, 8) ? static_cast<int64_t>(v) : 0;
}

float MGNetStream::ReadFloat()
{
    uint64_t v;
    if (!readLE(v, 4)) {
        return 0.0f;
    }
    const uint32_t bits = static_cast<uint32_t>(v);
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

double MGNetStream::ReadDouble()
{
    uint64_t v;
    if (!readLE(v, 8)) {
        return 0.0;
    }
    double value;
    std::memcpy(&value, &v, sizeof(value));
    return value;
}

std::string MGNetStream::ReadString()
{
    const size_t length = m_buffer.size();
    if (m_nPos >= length) {
        return std::string();
    }
    const size_t zero = m_buffer.find('\0', m_nPos);
    // An unterminated string takes everything left.
    if (zero == std::string::npos) {
        std::string rest = m_buffer.substr(m_nPos);
        m_nPos = GetLength();
        return rest;
    }
    std::string value = m_buffer.substr(m_nPos, zero - m_nPos);
    // Steps over the terminator: from position 0 in "ab\0c", the result is "ab" and the cursor
    // lands on 3.
    m_nPos = static_cast<unsigned int>(zero + 1);
    return value;
}

MGNetStream* MGNetStream::ReadStream(unsigned int count)
{
    const unsigned int m = count < GetLeftLength() ? count : GetLeftLength();
    // The new stream owns a copy with its cursor at 0, so changes to either leave the other alone.
    MGNetStream* stream = new MGNetStream(m_buffer.substr(m_nPos, m));
    stream->autorelease();
    m_nPos += m;
    return stream;
}
