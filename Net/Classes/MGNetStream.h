#ifndef MOBILEGAME_NET_MGNETSTREAM_H
#define MOBILEGAME_NET_MGNETSTREAM_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "cocoa/CCObject.h"

// Type codes of the values a stream carries; the script side reads and
// writes fields by these codes.
enum EMGNetDataType {
    EMGNDT_BOOL = 0,
    EMGNDT_CHAR = 1,
    EMGNDT_UCHAR = 2,
    EMGNDT_SHORT = 3,
    EMGNDT_USHORT = 4,
    EMGNDT_INT = 5,
    EMGNDT_UINT = 6,
    EMGNDT_INT64 = 7,
    EMGNDT_UINT64 = 8,
    EMGNDT_STRING = 9,
    EMGNDT_FLOAT = 10,
    EMGNDT_DOUBLE = 11,
};

// Encoded size of a type code; 4 for a string (its pointer-sized slot, not
// its bytes) and 0 for an unknown code.
unsigned int MGNetStream_SizeOf(unsigned int type);

// A message body with one cursor shared by reads and writes. Values are
// packed little-endian with no tags or padding. Reads never go past the end:
// a short read yields 0 and moves the cursor to the end.
class MGNetStream : public stage2d::CCObject {
public:
    MGNetStream();
    explicit MGNetStream(const std::string& bytes);

    static unsigned int SizeOf(unsigned int type) { return MGNetStream_SizeOf(type); }

    void WriteChar(int8_t value);
    void WriteUChar(uint8_t value);
    void WriteShort(int16_t value);
    void WriteUShort(uint16_t value);
    void WriteInt(int32_t value);
    void WriteUInt(uint32_t value);
    void WriteInt64(int64_t value);
    void WriteFloat(float value);
    void WriteDouble(double value);
    void WriteString(const std::string& value);
    // Writes all of other's bytes, whatever its cursor; no length prefix.
    void WriteStream(const MGNetStream* other);

    int8_t ReadChar();
    uint8_t ReadUChar();
    int16_t ReadShort();
    uint16_t ReadUShort();
    int32_t ReadInt();
    uint32_t ReadUInt();
    int64_t ReadInt64();
    float ReadFloat();
    double ReadDouble();
    std::string ReadString();
    // Up to count bytes at the cursor as a new autoreleased stream.
    MGNetStream* ReadStream(unsigned int count);

    std::string GetBuffer() const { return m_buffer; }
    void SetBuffer(const std::string& bytes);
    unsigned int GetLength() const { return static_cast<unsigned int>(m_buffer.size()); }
    unsigned int GetLeftLength() const { return GetLength() - m_nPos; }
    unsigned int GetPos() const { return m_nPos; }
    void SetPos(unsigned int pos);

private:
    void writeBytes(const void* data, size_t n);
    void writeLE(uint64_t value, size_t n);
    // False (and the cursor at the end) when fewer than n bytes are left.
    bool readLE(uint64_t& value, size_t n);

    std::string m_buffer;
    unsigned int m_nPos;
};

#endif
