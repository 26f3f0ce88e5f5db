// FileStream over fopen and its family. Seeks clamp to 0..Size() before calling fseeko, so a
// stream never stands before its beginning or beyond its end.
#include "nubo/Stream/FileStream.h"

#include <sys/types.h>

#include "nubo/Basic/String.h"

namespace nubo {
namespace stream {

namespace {

// A value outside the enumeration gives null, which the constructor takes as a reason not to open
// anything.
const char* OpenMode(FileStream::AccessRight accessRight) {
    switch (accessRight) {
        case FileStream::ReadOnly:
            return "rb";
        case FileStream::WriteOnly:
            return "wb";
        case FileStream::ReadWrite:
            return "a+b";
    }
    return nullptr;
}

}  // namespace

FileStream::FileStream(const std::wstring& filename, AccessRight _accessRight)
    : accessRight(_accessRight), file(nullptr) {
    std::string narrow;
    const char* mode = OpenMode(accessRight);
    // A name cut at an unconvertible or zero character names another file, which must never be
    // opened (in WriteOnly it would be truncated).
    if (mode && TryWtoa(filename, narrow))
        file = std::fopen(narrow.c_str(), mode);
}

// Releases the file if the owner has not called Close; after an earlier Close this does nothing.
FileStream::~FileStream() {
    Close();
}

bool FileStream::CanRead() const {
    return file && (accessRight == ReadOnly || accessRight == ReadWrite);
}

bool FileStream::CanWrite() const {
    return file && (accessRight == WriteOnly || accessRight == ReadWrite);
}

bool FileStream::CanSeek() const {
    return file != nullptr;
}

bool FileStream::CanPeek() const {
    return CanRead();
}

// Only a read-only stream has a fixed end, since writing can make the file grow in the other two
// modes.
bool FileStream::IsLimited() const {
    return file && accessRight == ReadOnly;
}

bool FileStream::IsAvailable() const {
    return file != nullptr;
}

void FileStream::Close() {
    if (file) {
        std::fclose(file);
        // Marks the stream as closed: the queries turn false, and a second Close cannot pass the
        // same handle to fclose again.
        file = nullptr;
    }
}

pos_t FileStream::Position() const {
    return file ? ftello(file) : -1;
}

// Measures by moving to the end and reading the position there, then goes back to where the stream
// stood. The file position therefore moves during the call, although the method is const.
pos_t FileStream::Size() const {
    if (!file)
        return -1;
    off_t position = ftello(file);
    fseeko(file, 0, SEEK_END);
    pos_t size = ftello(file);
    fseeko(file, position, SEEK_SET);
    return size;
}

// Moves relative to the current position. With size 10 and position 4, the distances left are 6
// forward and 4 back: a move of 7 stops at the end, a move of -5 at the beginning, and a move of 3
// reaches 7.
void FileStream::Seek(pos_t _size) {
    if (!file)
        return;
    pos_t position = Position();
    pos_t size = Size();
    // Compared as distances so that no sum can overflow.
    if (_size > size - position) {
        fseeko(file, 0, SEEK_END);
    } else if (_size < -position) {
        fseeko(file, 0, SEEK_SET);
    } else {
        fseeko(file, _size, SEEK_CUR);
    }
}

void FileStream::SeekFromBegin(pos_t _size) {
    if (!file)
        return;
    if (Size() < _size) {
        fseeko(file, 0, SEEK_END);
    } else if (_size < 0) {
        fseeko(file, 0, SEEK_SET);
    } else {
        fseeko(file, _size, SEEK_SET);
    }
}

// Counts backwards, so a negative distance would lie beyond the end and stops there, while one
// larger than the file stops at the beginning. With size 10, a distance of 4 leads to position 6.
void FileStream::SeekFromEnd(pos_t _size) {
    if (!file)
        return;
    if (_size < 0) {
        fseeko(file, 0, SEEK_END);
    } else if (Size() < _size) {
        fseeko(file, 0, SEEK_SET);
    } else {
        fseeko(file, -_size, SEEK_END);
    }
}

size_t FileStream::Read(void* _buffer, nint _size) {
    NUBO_ASSERT(file != 0, "file != 0");
    NUBO_ASSERT(_size >= 0, "_size >= 0");
    // The item size of 1 makes fread count bytes; fewer than `_size` come back at the end of the
    // file or on an error.
    return std::fread(_buffer, 1, static_cast<size_t>(_size), file);
}

size_t FileStream::Write(void* _buffer, nint _size) {
    NUBO_ASSERT(file != 0, "file != 0");
    NUBO_ASSERT(_size >= 0, "_size >= 0");
    // The count covers bytes handed to the runtime's buffer, which may reach the file only at a
    // later flush, seek or Close.
    return std::fwrite(_buffer, 1, static_cast<size_t>(_size), file);
}

size_t FileStream::Peek(void* _buffer, nint _size) {
    NUBO_ASSERT(file != 0, "file != 0");
    NUBO_ASSERT(_size >= 0, "_size >= 0");
    // Remembered before the read, because fread advances the position by however many bytes it
    // delivers, which may be fewer than `_size`.
    off_t position = ftello(file);
    size_t count = std::fread(_buffer, 1, static_cast<size_t>(_size), file);
    fseeko(file, position, SEEK_SET);
    return count;
}

}  // namespace stream
}  // namespace nubo
