// IStream: what a byte stream can do (read, write, seek, peek), where it stands and how large it
// is. Sizes and positions are pos_t; transfers take an nint byte count and return the bytes moved.
//
//   void CopyAll(nubo::stream::IStream& from, nubo::stream::IStream& to) {
//       char buffer[4096];
//       while (size_t n = from.Read(buffer, sizeof(buffer))) to.Write(buffer, (nubo::nint)n);
//   }
#ifndef NUBO_STREAM_INTERFACES_H
#define NUBO_STREAM_INTERFACES_H

#include <cstddef>

#include "nubo/Basic/Basic.h"

namespace nubo {
namespace stream {

class NUBO_API IStream : public virtual Interface {
public:
    virtual bool CanRead() const = 0;
    virtual bool CanWrite() const = 0;
    virtual bool CanSeek() const = 0;
    virtual bool CanPeek() const = 0;
    virtual bool IsLimited() const = 0;    // the stream has a fixed end (it cannot grow)
    virtual bool IsAvailable() const = 0;  // the stream is open and usable
    virtual void Close() = 0;
    virtual pos_t Position() const = 0;
    virtual pos_t Size() const = 0;
    virtual void Seek(pos_t _size) = 0;           // move by _size bytes from the current position
    virtual void SeekFromBegin(pos_t _size) = 0;  // move to _size bytes from the beginning
    virtual void SeekFromEnd(pos_t _size) = 0;    // move to _size bytes before the end
    virtual size_t Read(void* _buffer, nint _size) = 0;
    virtual size_t Write(void* _buffer, nint _size) = 0;
    virtual size_t Peek(void* _buffer, nint _size) = 0;  // read without moving the position
};

}  // namespace stream
}  // namespace nubo

#endif  // NUBO_STREAM_INTERFACES_H
