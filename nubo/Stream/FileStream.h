// FileStream: an IStream over a file opened with the C runtime's buffered file functions.
//
// The access right fixes the open mode: ReadOnly reads an existing file, WriteOnly creates or
// truncates it, ReadWrite reads anywhere and appends every write at the end (creating the file
// when missing). A file that cannot be opened leaves the stream unavailable: every Can... query
// is false, Position and Size are -1 and the seeks do nothing. Seeks clamp their target to the
// range 0..Size(). Read, Write and Peek on a closed stream or with a negative count stop the
// process with an assertion.
//
//   nubo::stream::FileStream file(L"/tmp/data.bin", nubo::stream::FileStream::ReadOnly);
//   if (file.IsAvailable()) {
//       char head[4];
//       file.Peek(head, 4);        // the position stays where it was
//       file.SeekFromEnd(4);       // four bytes before the end
//   }
#ifndef NUBO_STREAM_FILESTREAM_H
#define NUBO_STREAM_FILESTREAM_H

#include <cstdio>
#include <string>

#include "nubo/Stream/Interfaces.h"

namespace nubo {
namespace stream {

// A byte stream over one file (see the top of this file).
class NUBO_API FileStream : public Object, public virtual IStream {
public:
    // How the file is opened, with the C runtime's mode.
    enum AccessRight {
        ReadOnly = 0,   // "rb"
        WriteOnly = 1,  // "wb"
        ReadWrite = 2,  // "a+b"
    };

    // A name that the current locale cannot convert completely, or that holds a zero
    // character, is not opened (it would name a different file).
    FileStream(const std::wstring& filename, AccessRight _accessRight);
    ~FileStream();

    bool CanRead() const override;
    bool CanWrite() const override;
    bool CanSeek() const override;
    bool CanPeek() const override;
    bool IsLimited() const override;
    bool IsAvailable() const override;
    void Close() override;
    pos_t Position() const override;
    pos_t Size() const override;
    void Seek(pos_t _size) override;
    void SeekFromBegin(pos_t _size) override;
    void SeekFromEnd(pos_t _size) override;
    size_t Read(void* _buffer, nint _size) override;
    size_t Write(void* _buffer, nint _size) override;
    size_t Peek(void* _buffer, nint _size) override;

    // Open to inspection; only the operations above change them.
    AccessRight accessRight;  // as passed to the constructor
    FILE* file;               // null when opening failed or after Close
};

}  // namespace stream
}  // namespace nubo

#endif  // NUBO_STREAM_FILESTREAM_H
