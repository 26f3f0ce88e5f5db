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

// A byte stream: what it can do, where it stands, and the transfers.
class NUBO_API IStream : public virtual Interface {
public:
    virtual bool CanRead() const = 0;      // Read is allowed
    virtual bool CanWrite() const = 0;     // Write is allowed
    virtual bool CanSeek() const = 0;      // the seeks move the position
    virtual bool CanPeek() const = 0;      // Peek is allowed
    virtual bool IsLimited() const = 0;    // the stream has a fixed end (it cannot grow)
    virtual bool IsAvailable() const = 0;  // the stream is open and usable
    virtual void Close() = 0;              // releases the stream; it is then unavailable
    virtual pos_t Position() const = 0;    // bytes from the beginning, or -1 when unavailable
    virtual pos_t Size() const = 0;        // bytes in the stream, or -1 when unavailable
    virtual void Seek(pos_t _size) = 0;    // move by _size bytes from the current position
    virtual void SeekFromBegin(pos_t _size) = 0;          // move to _size bytes from the beginning
    virtual void SeekFromEnd(pos_t _size) = 0;            // move to _size bytes before the end
    virtual size_t Read(void* _buffer, nint _size) = 0;   // up to _size bytes into _buffer
    virtual size_t Write(void* _buffer, nint _size) = 0;  // _size bytes from _buffer
    virtual size_t Peek(void* _buffer, nint _size) = 0;   // read without moving the position
};

}  // namespace stream
}  // namespace nubo

#endif  // NUBO_STREAM_INTERFACES_H
