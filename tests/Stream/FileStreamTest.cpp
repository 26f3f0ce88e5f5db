// FileStream on files in a scratch folder: the three access rights, the clamping seeks, Peek,
// the behaviour of a stream whose file could not be opened, and the precondition checks.
#include "nubo/Stream/FileStream.h"

#include "nubo/Basic/String.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <climits>
#include <clocale>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

using nubo::pos_t;
using nubo::stream::FileStream;

namespace {

namespace fs = std::filesystem;

const std::string kTenBytes = "0123456789";

// A fresh folder per test, removed with everything in it afterwards; runs under a UTF-8 locale.
class FileStreamTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedLocale = std::setlocale(LC_ALL, nullptr);
        ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
        std::string pattern = (fs::temp_directory_path() / "nubo-filestream-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
    }
    void TearDown() override {
        fs::remove_all(folder);
        std::setlocale(LC_ALL, savedLocale.c_str());
    }

    fs::path PathOf(const std::string& name) const { return folder / name; }
    // The scratch folder's path is ASCII, and so are the names the tests pass here.
    std::wstring WideName(const std::string& name) const {
        std::string path = PathOf(name).string();
        return std::wstring(path.begin(), path.end());
    }

    std::wstring MakeFile(const std::string& name, const std::string& content) const {
        std::ofstream(PathOf(name), std::ios::binary) << content;
        return WideName(name);
    }

    std::string ContentOf(const std::string& name) const {
        std::ifstream in(PathOf(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    fs::path folder;

private:
    std::string savedLocale;
};

void ExpectUnavailable(FileStream& stream) {
    EXPECT_FALSE(stream.IsAvailable());
    EXPECT_FALSE(stream.CanRead());
    EXPECT_FALSE(stream.CanWrite());
    EXPECT_FALSE(stream.CanSeek());
    EXPECT_FALSE(stream.CanPeek());
    EXPECT_FALSE(stream.IsLimited());
    EXPECT_EQ(stream.Size(), -1);
    EXPECT_EQ(stream.Position(), -1);
}

TEST_F(FileStreamTest, MissingFileReadOnlyIsUnavailable) {
    FileStream stream(WideName("missing"), FileStream::ReadOnly);
    ExpectUnavailable(stream);
    stream.Seek(3);
    stream.SeekFromBegin(3);
    stream.SeekFromEnd(3);
    stream.Close();
    ExpectUnavailable(stream);
    EXPECT_FALSE(fs::exists(PathOf("missing")));
}

TEST_F(FileStreamTest, AccessRightsDecideCapabilitiesAndOpening) {
    struct {
        FileStream::AccessRight right;
        bool canRead, canWrite, isLimited;
        pos_t sizeOfExisting;  // an existing 10-byte file right after opening
        bool createsMissing;
    } const cases[] = {
        {FileStream::ReadOnly, true, false, true, 10, false},
        {FileStream::WriteOnly, false, true, false, 0, true},
        {FileStream::ReadWrite, true, true, false, 10, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.right);
        FileStream existing(MakeFile("existing", kTenBytes), c.right);
        EXPECT_TRUE(existing.IsAvailable());
        EXPECT_TRUE(existing.CanSeek());
        EXPECT_EQ(existing.CanRead(), c.canRead);
        EXPECT_EQ(existing.CanPeek(), c.canRead);
        EXPECT_EQ(existing.CanWrite(), c.canWrite);
        EXPECT_EQ(existing.IsLimited(), c.isLimited);
        EXPECT_EQ(existing.Size(), c.sizeOfExisting);
        EXPECT_EQ(existing.Position(), 0);

        fs::remove(PathOf("missing"));
        FileStream missing(WideName("missing"), c.right);
        EXPECT_EQ(missing.IsAvailable(), c.createsMissing);
        EXPECT_EQ(fs::exists(PathOf("missing")), c.createsMissing);
    }
}

TEST_F(FileStreamTest, WrittenBytesReadBack) {
    {
        FileStream out(WideName("data"), FileStream::WriteOnly);
        char bytes[] = "abcdef";
        EXPECT_EQ(out.Write(bytes, 6), 6u);
        EXPECT_EQ(out.Position(), 6);
        EXPECT_EQ(out.Size(), 6);  // bytes still in the buffer count
        EXPECT_EQ(out.Position(), 6);
        EXPECT_EQ(out.Write(bytes, 0), 0u);
    }
    EXPECT_EQ(ContentOf("data"), "abcdef");
    FileStream in(WideName("data"), FileStream::ReadOnly);
    char buffer[10] = {};
    EXPECT_EQ(in.Read(buffer, 4), 4u);
    EXPECT_EQ(std::string(buffer, 4), "abcd");
    EXPECT_EQ(in.Read(buffer, 10), 2u);  // short read at the end
    EXPECT_EQ(std::string(buffer, 2), "ef");
    EXPECT_EQ(in.Read(buffer, 10), 0u);
    in.SeekFromBegin(1);  // a seek leaves the end behind
    EXPECT_EQ(in.Read(buffer, 2), 2u);
    EXPECT_EQ(std::string(buffer, 2), "bc");
}

TEST_F(FileStreamTest, TransfersAgainstTheAccessRightMoveNothing) {
    char buffer[4] = {'w', 'x', 'y', 'z'};
    FileStream readOnly(MakeFile("r", kTenBytes), FileStream::ReadOnly);
    EXPECT_EQ(readOnly.Write(buffer, 4), 0u);
    EXPECT_EQ(ContentOf("r"), kTenBytes);
    {
        FileStream writeOnly(MakeFile("w", kTenBytes), FileStream::WriteOnly);
        EXPECT_EQ(writeOnly.Read(buffer, 4), 0u);
        EXPECT_EQ(writeOnly.Peek(buffer, 4), 0u);
        EXPECT_EQ(writeOnly.Position(), 0);
        EXPECT_EQ(writeOnly.Write(buffer, 2), 2u);  // the failed reads do not stop writing
    }
    EXPECT_EQ(ContentOf("w"), "wx");
}

TEST_F(FileStreamTest, ReadWriteAppendsEveryWrite) {
    {
        FileStream stream(MakeFile("log", kTenBytes), FileStream::ReadWrite);
        stream.SeekFromBegin(2);
        char bytes[] = "abc";
        EXPECT_EQ(stream.Write(bytes, 3), 3u);
        EXPECT_EQ(stream.Size(), 13);
        stream.SeekFromBegin(2);
        char buffer[3];
        EXPECT_EQ(stream.Read(buffer, 3), 3u);
        EXPECT_EQ(std::string(buffer, 3), "234");
    }
    EXPECT_EQ(ContentOf("log"), kTenBytes + "abc");
}

TEST_F(FileStreamTest, SeeksClampToTheFile) {
    enum Kind { FromBegin, FromEnd, Relative };
    struct {
        Kind kind;
        pos_t start;  // position before a relative seek
        pos_t offset;
        pos_t expected;
    } const cases[] = {
        {FromBegin, 0, 20, 10},       {FromBegin, 0, -5, 0},
        {FromBegin, 0, 10, 10},       {FromBegin, 0, 6, 6},
        {FromEnd, 0, 3, 7},           {FromEnd, 0, 20, 0},
        {FromEnd, 0, -1, 10},         {FromEnd, 0, 10, 0},
        {Relative, 4, 3, 7},          {Relative, 4, -10, 0},
        {Relative, 4, 100, 10},       {Relative, 4, -4, 0},
        {Relative, 4, 6, 10},         {FromBegin, 0, LLONG_MAX, 10},
        {FromBegin, 0, LLONG_MIN, 0}, {FromEnd, 0, LLONG_MAX, 0},
        {FromEnd, 0, LLONG_MIN, 10},  {Relative, 4, LLONG_MAX, 10},
        {Relative, 4, LLONG_MIN, 0},
    };
    FileStream stream(MakeFile("ten", kTenBytes), FileStream::ReadOnly);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << " " << c.start << " " << c.offset);
        stream.SeekFromBegin(c.start);
        switch (c.kind) {
            case FromBegin:
                stream.SeekFromBegin(c.offset);
                break;
            case FromEnd:
                stream.SeekFromEnd(c.offset);
                break;
            case Relative:
                stream.Seek(c.offset);
                break;
        }
        EXPECT_EQ(stream.Position(), c.expected);
    }
}

// Reports a size of its own, to show that the seeks clamp with the virtual Size and Position.
class ShortenedStream : public FileStream {
public:
    ShortenedStream(const std::wstring& name, pos_t _shownSize)
        : FileStream(name, ReadOnly), shownSize(_shownSize) {}
    pos_t Size() const override { return shownSize; }

private:
    pos_t shownSize;
};

TEST_F(FileStreamTest, SeeksClampWithTheVirtualSize) {
    ShortenedStream stream(MakeFile("ten", kTenBytes), 5);
    stream.SeekFromEnd(7);  // more than the shown size: to the beginning
    EXPECT_EQ(stream.Position(), 0);
    stream.SeekFromEnd(2);  // 2 before the real end: fseeko counts from the file's end
    EXPECT_EQ(stream.Position(), 8);
    stream.SeekFromBegin(4);
    stream.Seek(2);  // beyond the shown size: to the real end
    EXPECT_EQ(stream.Position(), 10);
    stream.SeekFromBegin(6);  // beyond the shown size: to the real end
    EXPECT_EQ(stream.Position(), 10);
}

TEST_F(FileStreamTest, SeeksInAnEmptyFileStayAtZero) {
    FileStream stream(MakeFile("empty", ""), FileStream::ReadOnly);
    for (pos_t offset : {LLONG_MIN, pos_t(-3), pos_t(0), pos_t(3), LLONG_MAX}) {
        SCOPED_TRACE(offset);
        stream.Seek(offset);
        EXPECT_EQ(stream.Position(), 0);
        stream.SeekFromBegin(offset);
        EXPECT_EQ(stream.Position(), 0);
        stream.SeekFromEnd(offset);
        EXPECT_EQ(stream.Position(), 0);
    }
}

TEST_F(FileStreamTest, PeekLeavesThePosition) {
    FileStream stream(MakeFile("ten", kTenBytes), FileStream::ReadOnly);
    stream.SeekFromBegin(2);
    char peeked[4], read[4];
    EXPECT_EQ(stream.Peek(peeked, 4), 4u);
    EXPECT_EQ(stream.Position(), 2);
    EXPECT_EQ(stream.Read(read, 4), 4u);
    EXPECT_EQ(std::string(peeked, 4), "2345");
    EXPECT_EQ(std::string(read, 4), "2345");
    stream.SeekFromEnd(1);
    EXPECT_EQ(stream.Peek(peeked, 4), 1u);  // short peek at the end
    EXPECT_EQ(stream.Position(), 9);
}

TEST_F(FileStreamTest, SizeLeavesThePosition) {
    FileStream stream(MakeFile("ten", kTenBytes), FileStream::ReadOnly);
    stream.SeekFromBegin(3);
    EXPECT_EQ(stream.Size(), 10);
    EXPECT_EQ(stream.Position(), 3);
}

TEST_F(FileStreamTest, CloseTwiceDoesNothingMore) {
    FileStream stream(MakeFile("ten", kTenBytes), FileStream::ReadOnly);
    stream.Close();
    ExpectUnavailable(stream);
    stream.Close();
    ExpectUnavailable(stream);
}

TEST_F(FileStreamTest, NonAsciiNamesFollowTheLocale) {
    {
        FileStream stream(WideName("caf") + L"\u00e9", FileStream::WriteOnly);
        EXPECT_TRUE(stream.IsAvailable());
    }
    EXPECT_TRUE(fs::exists(PathOf("caf\xc3\xa9")));
}

TEST_F(FileStreamTest, NamesThatWouldBeCutAreNotOpened) {
    // In the C locale the name stops converting at the accented letter; in any locale a zero
    // character would end it. Opening the shortened name would truncate a different file.
    MakeFile("caf", kTenBytes);
    std::wstring accented = WideName("caf") + L"\u00e9";
    std::wstring withZero = WideName("caf") + std::wstring(1, L'\0') + L"x";
    ASSERT_NE(std::setlocale(LC_ALL, "C"), nullptr);
    FileStream cutByLocale(accented, FileStream::WriteOnly);
    ExpectUnavailable(cutByLocale);
    ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
    FileStream cutByZero(withZero, FileStream::WriteOnly);
    ExpectUnavailable(cutByZero);
    EXPECT_EQ(ContentOf("caf"), kTenBytes);
}

TEST_F(FileStreamTest, NamesLongerInTheLocaleThanTheConversionAllowsAreNotOpened) {
    // The locale writes this code in six bytes, where the conversion allows five a character:
    // after a one-letter start the sixth such character no longer fits, and the name would be
    // cut to another file's name in the same folder.
    std::wstring name = L"f" + std::wstring(6, wchar_t(0x7FFFFFFF));
    std::string cut = nubo::wtoa(name);
    ASSERT_EQ(cut.size(), 1u + 5 * 6);
    MakeFile(cut, kTenBytes);
    std::string savedFolder = fs::current_path().string();
    fs::current_path(folder);  // a relative name: an absolute start leaves too much slack
    {
        FileStream stream(name, FileStream::WriteOnly);
        ExpectUnavailable(stream);
    }
    fs::current_path(savedFolder);
    EXPECT_EQ(ContentOf(cut), kTenBytes);
}

// No scratch folder here: a dying child never reaches TearDown, so it would be left behind.
TEST(FileStreamDeathTest, TransfersCheckTheirPreconditions) {
    FileStream closed(L"/nonexistent-folder/missing", FileStream::ReadOnly);
    FileStream open(L"/dev/null", FileStream::ReadWrite);
    ASSERT_TRUE(open.IsAvailable());
    FileStream closedAfterUse(L"/dev/null", FileStream::ReadWrite);
    closedAfterUse.Close();
    char buffer[4];
    EXPECT_DEATH(closed.Read(buffer, 4), "file != 0");
    EXPECT_DEATH(closed.Write(buffer, 4), "file != 0");
    EXPECT_DEATH(closed.Peek(buffer, 4), "file != 0");
    EXPECT_DEATH(closed.Read(buffer, -1), "file != 0");  // the open check comes first
    EXPECT_DEATH(closedAfterUse.Read(buffer, 4), "file != 0");
    EXPECT_DEATH(closedAfterUse.Write(buffer, 4), "file != 0");
    EXPECT_DEATH(closedAfterUse.Peek(buffer, 4), "file != 0");
    EXPECT_DEATH(open.Read(buffer, -1), "_size >= 0");
    EXPECT_DEATH(open.Write(buffer, -1), "_size >= 0");
    EXPECT_DEATH(open.Peek(buffer, -1), "_size >= 0");
}

}  // namespace
