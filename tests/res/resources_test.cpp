// The resources compiled into this program from res/lumo.rc, read back the way the system reads them:
// the icon groups and their images, the highlight sound, the accelerator table, the connect dialog and the
// application manifest. Resource numbers are written out here on purpose, so that a wrong number in the
// shared header is caught as well.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// Reads each resource of the running program twice over where it can: as raw bytes, checked field
// by field against the stored format, and through the Windows calls that load it. The raw path
// starts at resource(), whose unowned view a TemplateReader walks; icon_group() and read_dialog()
// turn that walk into plain structures for the tests to compare. The expected accelerators and
// dialog controls sit in tables that a raw test and a system test share, so a change to either
// resource needs one matching edit. The tests keep no state for one another, and the keyboard test
// puts back the key state it changes.
struct Bytes {
	const uint8_t *data = nullptr;
	size_t size = 0;
};

// The raw bytes of one resource of this module; empty when it is missing.
Bytes resource(const wchar_t *type, int number) {
	// A null name gives the module of the running program itself, so these are the resources
	// linked into this test and not those of some other file.
	HMODULE module = GetModuleHandleW(nullptr);
	HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(number), type);
	if (!found)
		return {};
	// Resource memory belongs to the module and stays mapped as long as the module does. Nothing
	// has to be freed, and the returned view may be kept for a whole test.
	HGLOBAL loaded = LoadResource(module, found);
	if (!loaded)
		return {};
	return {static_cast<const uint8_t *>(LockResource(loaded)), SizeofResource(module, found)};
}

// Little-endian reading with bounds checks: a short resource reads as zeros and sets `overrun`.
struct TemplateReader {
	Bytes bytes;
	size_t at = 0;
	bool overrun = false;

	// After a failed read the position is moved to the end, so later reads fail too and a
	// truncated resource cannot fall back into step. A caller can therefore read a whole header
	// without checks and look at `overrun` once afterwards.
	template <typename T> T take() {
		T value = 0;
		if (at + sizeof(T) > bytes.size) {
			overrun = true;
			at = bytes.size;
			return value;
		}
		std::memcpy(&value, bytes.data + at, sizeof(T));
		at += sizeof(T);
		return value;
	}
	uint8_t u8() { return take<uint8_t>(); }
	uint16_t u16() { return take<uint16_t>(); }
	uint32_t u32() { return take<uint32_t>(); }
	int16_t s16() { return take<int16_t>(); }
	// Consumes the terminating zero as well. The loop also ends on truncated data, because a read
	// past the end returns zero.
	std::wstring text() {
		std::wstring out;
		while (uint16_t unit = u16())
			out += wchar_t(unit);
		return out;
	}
	// A name or an ordinal: 0xFFFF then the number, or a null-terminated string. Ordinals come back as "#n".
	std::wstring name_or_ordinal() {
		// Looks at the two bytes without consuming them, as a string needs its first unit again.
		// An absent name is stored as a single zero word and comes back as an empty string through
		// text().
		if (at + 2 <= bytes.size && bytes.data[at] == 0xFF && bytes.data[at + 1] == 0xFF) {
			u16();
			return L"#" + std::to_wstring(u16());
		}
		return text();
	}
	// Rounds up to a multiple of four counted from the start of the resource: 5 becomes 8, and 8
	// stays 8. The result may lie past the end, which the next read reports as an overrun.
	void align4() { at = (at + 3) & ~size_t(3); }
};

// ---------------------------------------------------------------------------------------------------------
// Icons

struct IconEntry {
	int width, height, bit_count;
	uint32_t bytes_in_res;
	int id;
};

// Reads a six-byte header and then fourteen bytes per image, so a group of four must be exactly 62
// bytes long; leftover bytes make it not well formed. A missing group reads as zeros with an
// overrun, giving no entries and `*well_formed` false. The entries read so far are returned even
// when the group is malformed.
std::vector<IconEntry> icon_group(int number, bool *well_formed) {
	TemplateReader in{resource(RT_GROUP_ICON, number)};
	uint16_t reserved = in.u16(), type = in.u16(), count = in.u16();
	std::vector<IconEntry> entries;
	// The overrun check keeps a wrong count from producing a long run of zero entries.
	for (int i = 0; i < count && !in.overrun; i++) {
		IconEntry e = {};
		e.width = in.u8();
		e.height = in.u8();
		in.u8(); // colour count
		in.u8(); // reserved
		in.u16(); // planes
		e.bit_count = in.u16();
		e.bytes_in_res = in.u32();
		e.id = in.u16();
		// A zero in the one-byte size fields means 256.
		e.width = e.width ? e.width : 256;
		e.height = e.height ? e.height : 256;
		entries.push_back(e);
	}
	*well_formed = !in.overrun && reserved == 0 && type == 1 && in.at == in.bytes.size;
	return entries;
}

// The pixels of an icon handle as straight BGRA rows, top row first.
std::vector<uint32_t> icon_pixels(HICON icon, int *width, int *height) {
	ICONINFO info = {};
	std::vector<uint32_t> pixels;
	*width = *height = 0;
	if (!GetIconInfo(icon, &info))
		return pixels;
	BITMAP bitmap = {};
	// An icon without a colour bitmap leaves the size at 0 by 0 and the pixels empty, which
	// look_at() passes on as a failed look.
	if (info.hbmColor && GetObjectW(info.hbmColor, sizeof bitmap, &bitmap)) {
		*width = bitmap.bmWidth;
		*height = bitmap.bmHeight;
		BITMAPINFO bmi = {};
		bmi.bmiHeader.biSize = sizeof bmi.bmiHeader;
		bmi.bmiHeader.biWidth = bitmap.bmWidth;
		// A negative height asks for rows from top to bottom. With a positive one the image would
		// arrive upside down, and the corner and centre that look_at() samples would be the wrong
		// pixels.
		bmi.bmiHeader.biHeight = -bitmap.bmHeight;
		bmi.bmiHeader.biPlanes = 1;
		bmi.bmiHeader.biBitCount = 32;
		bmi.bmiHeader.biCompression = BI_RGB;
		// At 32 bits a pixel, rows need no padding, so one element per pixel is exactly the room
		// GetDIBits fills.
		pixels.resize(size_t(bitmap.bmWidth) * bitmap.bmHeight);
		HDC screen = GetDC(nullptr);
		if (!GetDIBits(screen, info.hbmColor, 0, bitmap.bmHeight, pixels.data(), &bmi, DIB_RGB_COLORS))
			pixels.clear();
		ReleaseDC(nullptr, screen);
	}
	// GetIconInfo hands out its own copies of both bitmaps, and the caller has to delete them;
	// destroying the icon does not.
	if (info.hbmColor)
		DeleteObject(info.hbmColor);
	if (info.hbmMask)
		DeleteObject(info.hbmMask);
	return pixels;
}

const int kIconSizes[] = {16, 32, 48, 256};

TEST(IconGroups, EachHoldsFourThirtyTwoBitImagesOfTheFourSizes) {
	for (int group : {1, 2}) {
		SCOPED_TRACE("icon group " + std::to_string(group));
		bool well_formed = false;
		std::vector<IconEntry> entries = icon_group(group, &well_formed);
		// Must hold before the entries are used, since a truncated group yields entries whose id
		// and size are zeros.
		ASSERT_TRUE(well_formed);
		std::set<int> sizes;
		for (const IconEntry &e : entries) {
			SCOPED_TRACE("image " + std::to_string(e.width));
			EXPECT_EQ(e.width, e.height);
			EXPECT_EQ(e.bit_count, 32);
			Bytes image = resource(RT_ICON, e.id);
			ASSERT_NE(image.data, nullptr);
			// The size is stored twice, in the group entry and in the resource itself, and the two
			// have to agree.
			EXPECT_EQ(image.size, e.bytes_in_res);
			sizes.insert(e.width);
		}
		// Four entries together with four distinct sizes mean that each size occurs exactly once.
		// The set alone would hide a duplicate image.
		EXPECT_EQ(entries.size(), 4u);
		EXPECT_EQ(sizes, (std::set<int>{16, 32, 48, 256}));
	}
}

TEST(IconGroups, LargeImageIsRgbaPngAndSmallOnesAreDibs) {
	static const uint8_t png_signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
	for (int group : {1, 2}) {
		bool well_formed = false;
		for (const IconEntry &e : icon_group(group, &well_formed)) {
			SCOPED_TRACE("icon group " + std::to_string(group) + ", image " + std::to_string(e.width));
			Bytes image = resource(RT_ICON, e.id);
			// Covers all the fixed offsets read below: the 40-byte bitmap header, and in the PNG
			// case the bytes up to 25.
			ASSERT_GE(image.size, 40u);
			if (e.width == 256) {
				ASSERT_EQ(std::memcmp(image.data, png_signature, 8), 0);
				// IHDR: width, height (big-endian), bit depth 8, colour type 6 (RGBA).
				ASSERT_EQ(std::memcmp(image.data + 12, "IHDR", 4), 0);
				// PNG stores numbers with the highest byte first, unlike the rest of these
				// resources, so TemplateReader cannot read them. The bytes 00 00 01 00 give 256.
				auto be32 = [&](size_t at) {
					return uint32_t(image.data[at]) << 24 | uint32_t(image.data[at + 1]) << 16 |
					       uint32_t(image.data[at + 2]) << 8 | image.data[at + 3];
				};
				EXPECT_EQ(be32(16), 256u);
				EXPECT_EQ(be32(20), 256u);
				EXPECT_EQ(image.data[24], 8);
				EXPECT_EQ(image.data[25], 6);
			} else {
				BITMAPINFOHEADER header;
				std::memcpy(&header, image.data, sizeof header);
				EXPECT_EQ(header.biSize, 40u);
				EXPECT_EQ(header.biWidth, e.width);
				EXPECT_EQ(header.biHeight, 2 * e.width); // colour rows and mask rows
				EXPECT_EQ(header.biBitCount, 32);
				EXPECT_EQ(header.biCompression, DWORD(BI_RGB));
				// The mask has one bit per pixel, with each row padded to four bytes. For 48
				// pixels a row takes (48 + 31) / 32 * 4 = 8 bytes, so the mask is 384 bytes, the
				// colour part 9216, and the whole image 40 + 9216 + 384 = 9640.
				size_t colour = size_t(e.width) * e.width * 4, mask = size_t((e.width + 31) / 32 * 4) * e.width;
				EXPECT_EQ(image.size, 40 + colour + mask);
			}
		}
	}
}

TEST(IconGroups, SystemPicksTheImageOfEachRequestedSize) {
	for (int group : {1, 2}) {
		bool well_formed = false;
		std::vector<IconEntry> entries = icon_group(group, &well_formed);
		Bytes directory = resource(RT_GROUP_ICON, group);
		ASSERT_NE(directory.data, nullptr);
		for (int size : kIconSizes) {
			SCOPED_TRACE("icon group " + std::to_string(group) + ", size " + std::to_string(size));
			// The call returns a resource number, not a size, so the loop below looks that number
			// up among the entries. A number that is not in the group leaves the width at 0 and
			// fails the comparison.
			int id = LookupIconIdFromDirectoryEx(const_cast<PBYTE>(directory.data), TRUE, size, size, LR_DEFAULTCOLOR);
			int width = 0;
			for (const IconEntry &e : entries)
				if (e.id == id)
					width = e.width;
			EXPECT_EQ(width, size);
		}
		// What the window class gets: LoadIconW by number.
		EXPECT_NE(LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(group)), nullptr);
	}
}

// Mean colour of the opaque pixels, and the alpha at two telling places: the empty corner beside the tail,
// and the star in the middle of the bubble.
struct IconLook {
	int width = 0, height = 0;
	double red = 0, green = 0, blue = 0;
	int corner_alpha = -1, centre_alpha = -1;
};

// Decodes the one image of the wanted size directly from its RT_ICON bytes, so the system has no
// chance to pick another image and scale it. On any failure the caller gets a partly filled result
// and its own expectations report it.
IconLook look_at(int group, int size) {
	IconLook look;
	bool well_formed = false;
	for (const IconEntry &e : icon_group(group, &well_formed)) {
		if (e.width != size)
			continue;
		Bytes image = resource(RT_ICON, e.id);
		HICON icon = CreateIconFromResourceEx(const_cast<PBYTE>(image.data), DWORD(image.size), TRUE, 0x00030000,
		                                      size, size, LR_DEFAULTCOLOR);
		if (!icon)
			return look;
		std::vector<uint32_t> pixels = icon_pixels(icon, &look.width, &look.height);
		DestroyIcon(icon);
		// Also guards the indexing below, because icon_pixels() returns an empty vector when it
		// fails.
		if (pixels.size() != size_t(size) * size)
			return look;
		int opaque = 0;
		for (uint32_t p : pixels) {
			// Mostly transparent pixels are left out so that the soft edges and the empty
			// surroundings do not pull the mean colour towards black.
			if ((p >> 24) < 128)
				continue;
			opaque++;
			look.blue += p & 0xFF;
			look.green += (p >> 8) & 0xFF;
			look.red += (p >> 16) & 0xFF;
		}
		if (opaque) {
			look.red /= opaque;
			look.green /= opaque;
			look.blue /= opaque;
		}
		// The last pixel is the bottom right corner, since the rows run from top to bottom.
		look.corner_alpha = int(pixels[size_t(size) * size - 1] >> 24);
		// Column one half and row two fifths of the way down, in whole pixels: for size 16 that is
		// row 6, column 8, so index 16 * 6 + 8 = 104.
		look.centre_alpha = int(pixels[size_t(size) * (size * 2 / 5) + size / 2] >> 24);
	}
	return look;
}

TEST(IconGroups, NormalIsBlueAndHighlightedIsWarmAtEverySize) {
	for (int size : kIconSizes) {
		SCOPED_TRACE("size " + std::to_string(size));
		IconLook normal = look_at(1, size), highlighted = look_at(2, size);
		for (const IconLook *look : {&normal, &highlighted}) {
			EXPECT_EQ(look->width, size);
			EXPECT_EQ(look->height, size);
			// Real transparency around a real drawing, not a filled square.
			EXPECT_EQ(look->corner_alpha, 0);
			EXPECT_EQ(look->centre_alpha, 255);
		}
		// The margin of 60 out of 255 asks for a clear tint; a nearly grey icon fails even if the
		// right channel is slightly ahead.
		EXPECT_GT(normal.blue, normal.red + 60);
		EXPECT_GT(highlighted.red, highlighted.blue + 60);
	}
}

// ---------------------------------------------------------------------------------------------------------
// Sound

TEST(HighlightSound, IsAShortMonoSixteenBitPcmWave) {
	TemplateReader in{resource(L"WAVE", 3)};
	ASSERT_NE(in.bytes.data, nullptr);
	ASSERT_EQ(in.u32(), 0x46464952u); // "RIFF"
	uint32_t riff_size = in.u32();
	// The stored size leaves out the eight bytes of the RIFF tag and of the size itself.
	EXPECT_LE(riff_size + 8, in.bytes.size);
	ASSERT_EQ(in.u32(), 0x45564157u); // "WAVE"

	uint16_t format = 0, channels = 0, bits = 0, block_align = 0;
	uint32_t rate = 0, byte_rate = 0;
	const uint8_t *samples = nullptr;
	uint32_t data_size = 0;
	// Walks the chunks in whatever order they come and passes over unknown ones. Another chunk is
	// read only while there is room for its eight-byte header.
	while (!in.overrun && in.at + 8 <= in.bytes.size) {
		uint32_t id = in.u32(), size = in.u32();
		// Chunks start at even offsets, so an odd size is followed by one padding byte: a chunk of
		// 5 bytes moves on by 6. The position is set from this value and not from what was read,
		// which also skips any extra format fields.
		size_t next = in.at + size + (size & 1);
		if (id == 0x20746D66u) { // "fmt "
			format = in.u16();
			channels = in.u16();
			rate = in.u32();
			byte_rate = in.u32();
			block_align = in.u16();
			bits = in.u16();
		} else if (id == 0x61746164u && in.at + size <= in.bytes.size) { // "data"
			samples = in.bytes.data + in.at;
			data_size = size;
		}
		in.at = next;
	}
	EXPECT_EQ(format, 1); // PCM
	EXPECT_EQ(channels, 1);
	EXPECT_EQ(rate, 44100u);
	EXPECT_EQ(bits, 16);
	EXPECT_EQ(block_align, 2);
	// The byte rate follows from the other fields: 44100 samples a second, one channel, two bytes
	// each.
	EXPECT_EQ(byte_rate, 88200u);
	ASSERT_NE(samples, nullptr);

	size_t count = data_size / 2;
	double seconds = double(count) / 44100;
	// The limits of 0.12 and 0.18 seconds correspond to 5292 and 7938 samples at 44100 a second.
	EXPECT_GE(seconds, 0.12);
	EXPECT_LE(seconds, 0.18);

	// Audible, and starting and ending at silence so that it does not click.
	std::vector<int16_t> pcm(count);
	// Copied out instead of read in place, because the samples lie at a byte offset inside the
	// resource and are not known to be aligned.
	std::memcpy(pcm.data(), samples, count * 2);
	int peak = 0;
	for (int16_t s : pcm)
		peak = std::max(peak, std::abs(int(s)));
	// The loudest sample has to exceed a tenth of full scale, 3276. Widening to int before abs()
	// matters for -32768, whose absolute value does not fit in 16 bits.
	EXPECT_GT(peak, 32767 / 10);
	// The duration checks above do not stop the test when they fail, so this has to, before
	// front() and back() are called on a possibly empty vector.
	ASSERT_GE(count, 2u);
	// 327 is about one hundredth of full scale, which allows for a fade that does not end at
	// exactly zero.
	EXPECT_LE(std::abs(int(pcm.front())), 327);
	EXPECT_LE(std::abs(int(pcm.back())), 327);
}

// ---------------------------------------------------------------------------------------------------------
// Accelerators

struct Accel {
	BYTE flags;
	WORD key;
	WORD command;
};

// The order is part of the expectation: both table tests compare entry by entry. Several keys may
// share a command, as Ctrl+P, F5 and Ctrl+Page Up do with 11.
const Accel kAccelerators[] = {
	{FVIRTKEY | FCONTROL, 0x50, 11}, // Ctrl+P
	{FVIRTKEY | FCONTROL, 0x4E, 12}, // Ctrl+N
	{FVIRTKEY, VK_F5, 11},
	{FVIRTKEY, VK_F6, 12},
	{FVIRTKEY | FCONTROL, VK_PRIOR, 11},
	{FVIRTKEY | FCONTROL, VK_NEXT, 12},
	{FVIRTKEY | FCONTROL, VK_TAB, 13},
	{FVIRTKEY | FALT, 'A', 14},
	{FVIRTKEY | FALT | FSHIFT, 'A', 15},
	{FVIRTKEY | FALT | FSHIFT, 'H', 16},
	{FVIRTKEY | FALT, 'H', 17},
};
const size_t kAcceleratorCount = sizeof kAccelerators / sizeof kAccelerators[0];

TEST(Accelerators, TableHoldsExactlyTheKeyboardCommandsInOrder) {
	HACCEL table = LoadAcceleratorsW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(10));
	ASSERT_NE(table, nullptr);
	// Without a destination the call only counts the entries. The count is checked before the copy
	// so that the loop below cannot index past `loaded`.
	int count = CopyAcceleratorTableW(table, nullptr, 0);
	ASSERT_EQ(size_t(count), kAcceleratorCount);
	std::vector<ACCEL> loaded(count);
	ASSERT_EQ(CopyAcceleratorTableW(table, loaded.data(), count), count);
	for (size_t i = 0; i < kAcceleratorCount; i++) {
		SCOPED_TRACE("entry " + std::to_string(i));
		EXPECT_EQ(loaded[i].fVirt, kAccelerators[i].flags);
		EXPECT_EQ(loaded[i].key, kAccelerators[i].key);
		EXPECT_EQ(loaded[i].cmd, kAccelerators[i].command);
	}
	DestroyAcceleratorTable(table);
}

TEST(Accelerators, CompiledTableEndsAtItsLastEntry) {
	// The stored form: flags, key, command and a padding word per entry; 0x80 marks the last one. The loader
	// stops at that mark, so a mark too early would silently drop commands.
	TemplateReader in{resource(RT_ACCELERATOR, 10)};
	// Eight bytes per entry, so the eleven entries take 88 bytes.
	ASSERT_EQ(in.bytes.size, kAcceleratorCount * 8);
	for (size_t i = 0; i < kAcceleratorCount; i++) {
		SCOPED_TRACE("entry " + std::to_string(i));
		uint16_t flags = in.u16(), key = in.u16(), command = in.u16();
		in.u16();
		// The end mark shares the word with the modifier flags. It is masked off here and checked
		// by itself below.
		EXPECT_EQ(flags & ~0x80, kAccelerators[i].flags);
		EXPECT_EQ(key, kAccelerators[i].key);
		EXPECT_EQ(command, kAccelerators[i].command);
		EXPECT_EQ((flags & 0x80) != 0, i + 1 == kAcceleratorCount);
	}
}

// What the table does with keys: the message the window would see, with the modifiers held, gives a command
// (0: none). Every entry is a virtual key with exact modifiers: under Alt the key-down is WM_SYSKEYDOWN, and
// Shift or Control held besides makes it another key.
struct KeyCase {
	const char *name;
	UINT message;
	WPARAM key;
	bool control, shift, alt;
	int command;
};

// Rows with command 0 are as important as the others: they show that a plain letter, Tab or Page
// Up still reaches the window. The WM_CHAR and WM_SYSCHAR rows carry characters, which a table of
// virtual keys does not match.
const KeyCase kKeyCases[] = {
	{"Ctrl+P", WM_KEYDOWN, 'P', true, false, false, 11},
	{"P alone", WM_KEYDOWN, 'P', false, false, false, 0},
	{"Ctrl+N", WM_KEYDOWN, 'N', true, false, false, 12},
	{"F5", WM_KEYDOWN, VK_F5, false, false, false, 11},
	{"F6", WM_KEYDOWN, VK_F6, false, false, false, 12},
	{"Ctrl+Page Up", WM_KEYDOWN, VK_PRIOR, true, false, false, 11},
	{"Page Up alone", WM_KEYDOWN, VK_PRIOR, false, false, false, 0},
	{"Ctrl+Page Down", WM_KEYDOWN, VK_NEXT, true, false, false, 12},
	{"Ctrl+Tab", WM_KEYDOWN, VK_TAB, true, false, false, 13},
	{"Tab alone", WM_KEYDOWN, VK_TAB, false, false, false, 0},
	{"Alt+a", WM_SYSKEYDOWN, 'A', false, false, true, 14},
	{"Alt+Shift+a", WM_SYSKEYDOWN, 'A', false, true, true, 15},
	{"Alt+Shift+h", WM_SYSKEYDOWN, 'H', false, true, true, 16},
	{"Alt+h", WM_SYSKEYDOWN, 'H', false, false, true, 17},
	{"Ctrl+Alt+h", WM_KEYDOWN, 'H', true, false, true, 0},
	{"Alt+h's character", WM_SYSCHAR, 'h', false, false, true, 0},
	{"a typed", WM_KEYDOWN, 'A', false, false, false, 0},
	{"h typed", WM_CHAR, 'h', false, false, false, 0},
};

// Written by command_recorder_proc() and read by the key test, which sets it to 0 before each case
// so that a command from the previous key cannot count again.
int g_last_command = 0;

// An accelerator's WM_COMMAND has no control handle in lparam and carries the command in the low
// word of wparam; the high word only tells where it came from and is dropped.
LRESULT CALLBACK command_recorder_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
	if (message == WM_COMMAND && lparam == 0)
		g_last_command = LOWORD(wparam);
	return DefWindowProcW(window, message, wparam, lparam);
}

TEST(Accelerators, KeysGiveTheirCommands) {
	HINSTANCE instance = GetModuleHandleW(nullptr);
	WNDCLASSEXW wc = {};
	wc.cbSize = sizeof wc;
	wc.lpfnWndProc = command_recorder_proc;
	wc.hInstance = instance;
	wc.lpszClassName = L"LumoAcceleratorProbe";
	RegisterClassExW(&wc);
	HWND window = CreateWindowExW(0, wc.lpszClassName, L"", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
	                              instance, nullptr);
	ASSERT_NE(window, nullptr);
	HACCEL table = LoadAcceleratorsW(instance, MAKEINTRESOURCEW(10));
	ASSERT_NE(table, nullptr);

	BYTE saved[256] = {};
	// The key state is the thread's own and outlives this test, so it is saved here and restored
	// after the loop.
	GetKeyboardState(saved);
	for (const KeyCase &c : kKeyCases) {
		SCOPED_TRACE(c.name);
		BYTE keys[256] = {};
		// The high bit of a key's byte means that it is down. The general and the left-hand key
		// are set together, as they would be for a real key press, and everything else is up.
		keys[VK_CONTROL] = keys[VK_LCONTROL] = c.control ? 0x80 : 0;
		keys[VK_SHIFT] = keys[VK_LSHIFT] = c.shift ? 0x80 : 0;
		keys[VK_MENU] = keys[VK_LMENU] = c.alt ? 0x80 : 0;
		SetKeyboardState(keys);
		// Bit 29 of lParam is the context code: Alt held.
		MSG msg = {window, c.message, c.key, c.alt ? LPARAM(0x20000001) : LPARAM(1), 0, {0, 0}};
		g_last_command = 0;
		// The command is sent, not posted: the window procedure has already run when the call
		// returns, so the recorded command can be compared at once without a message loop.
		BOOL translated = TranslateAcceleratorW(window, table, &msg);
		EXPECT_EQ(translated != FALSE, c.command != 0);
		EXPECT_EQ(g_last_command, c.command);
	}
	SetKeyboardState(saved);
	DestroyAcceleratorTable(table);
	DestroyWindow(window);
	UnregisterClassW(wc.lpszClassName, instance);
}

// ---------------------------------------------------------------------------------------------------------
// Connect dialog

struct DialogItem {
	uint32_t ex_style, style;
	int x, y, cx, cy;
	uint32_t id;
	std::wstring window_class, title;
};

// `well_formed` stays false for a missing dialog, so tests check it before any other field.
struct DialogTemplate {
	bool well_formed = false;
	uint16_t version = 0, signature = 0;
	uint32_t ex_style = 0, style = 0;
	int x = 0, y = 0, cx = 0, cy = 0;
	std::wstring menu, window_class, title, typeface;
	int point_size = 0;
	std::vector<DialogItem> items;
};

// Reads the extended template layout in its stored order, including the fields nobody compares, as
// skipping one would shift everything after it. The layout is assumed, not detected; the version
// and signature let the test confirm it.
DialogTemplate read_dialog(int number) {
	DialogTemplate d;
	TemplateReader in{resource(RT_DIALOG, number)};
	if (!in.bytes.data)
		return d;
	d.version = in.u16();
	d.signature = in.u16();
	in.u32(); // help id
	d.ex_style = in.u32();
	d.style = in.u32();
	uint16_t count = in.u16();
	d.x = in.s16();
	d.y = in.s16();
	d.cx = in.s16();
	d.cy = in.s16();
	d.menu = in.name_or_ordinal();
	d.window_class = in.name_or_ordinal();
	d.title = in.text();
	// The font fields exist only when this style is set. Reading them without it would eat into
	// the first control.
	if (d.style & DS_SETFONT) {
		d.point_size = in.u16();
		in.u16(); // weight
		in.u8(); // italic
		in.u8(); // character set
		d.typeface = in.text();
	}
	for (int i = 0; i < count && !in.overrun; i++) {
		// Each control starts on a four-byte boundary, while the strings before it can end on any
		// two-byte one.
		in.align4();
		DialogItem item = {};
		in.u32(); // help id
		item.ex_style = in.u32();
		item.style = in.u32();
		item.x = in.s16();
		item.y = in.s16();
		item.cx = in.s16();
		item.cy = in.s16();
		item.id = in.u32();
		item.window_class = in.name_or_ordinal();
		item.title = in.name_or_ordinal();
		uint16_t extra = in.u16();
		// Creation data for the control, given as a byte count, is skipped.
		in.at += extra;
		d.items.push_back(item);
	}
	// The second condition is needed for the last control: skipping its extra data can move past
	// the end without any further read that would set `overrun`.
	d.well_formed = !in.overrun && in.at <= in.bytes.size;
	return d;
}

// The predefined control classes may be stored as ordinals; compare them by name.
std::wstring class_by_name(const std::wstring &stored) {
	static const std::map<std::wstring, std::wstring> ordinals = {
		{L"#128", L"button"}, {L"#129", L"edit"}, {L"#130", L"static"}};
	auto found = ordinals.find(stored);
	if (found != ordinals.end())
		return found->second;
	std::wstring lower = stored;
	for (wchar_t &c : lower)
		c = wchar_t(towlower(c));
	return lower;
}

struct ExpectedControl {
	uint32_t id;
	const wchar_t *window_class;
	const wchar_t *text;
	int x, y, cx, cy;
	uint32_t styles; // besides WS_CHILD and WS_VISIBLE
};

// In tab order, with each label directly before its field, because a label's mnemonic moves the
// focus to the next control: Alt+H goes to the host field. Both labels have id 21, so the tests
// match controls by position and not by id.
const ExpectedControl kConnectControls[] = {
	{21, L"static", L"&Host:", 7, 10, 18, 8, WS_GROUP},
	{22, L"edit", L"", 39, 7, 104, 14, WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL},
	{21, L"static", L"&Port:", 7, 28, 18, 8, WS_GROUP},
	{23, L"edit", L"", 39, 25, 104, 14, WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL},
	{IDOK, L"button", L"&Connect", 39, 43, 50, 14, WS_TABSTOP | BS_DEFPUSHBUTTON},
	{IDCANCEL, L"button", L"E&xit", 93, 43, 50, 14, WS_TABSTOP},
};
const size_t kConnectControlCount = sizeof kConnectControls / sizeof kConnectControls[0];

TEST(ConnectDialog, TemplateIsExtendedWithCaptionFontSizeAndStyles) {
	DialogTemplate d = read_dialog(20);
	ASSERT_TRUE(d.well_formed);
	// Version 1 with signature 0xFFFF marks an extended template, the layout that read_dialog()
	// relies on.
	EXPECT_EQ(d.version, 1);
	EXPECT_EQ(d.signature, 0xFFFF);
	EXPECT_EQ(d.style, DWORD(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SHELLFONT | DS_MODALFRAME | DS_CENTER));
	EXPECT_EQ(d.ex_style, 0u);
	EXPECT_EQ(d.cx, 150);
	EXPECT_EQ(d.cy, 64);
	EXPECT_EQ(d.menu, L"");
	EXPECT_EQ(d.window_class, L"");
	EXPECT_EQ(d.title, L"Connect to Relay");
	EXPECT_EQ(d.point_size, 8);
	EXPECT_EQ(d.typeface, L"MS Shell Dlg");
}

TEST(ConnectDialog, TemplateControlsInTabOrder) {
	DialogTemplate d = read_dialog(20);
	ASSERT_TRUE(d.well_formed);
	ASSERT_EQ(d.items.size(), kConnectControlCount);
	for (size_t i = 0; i < kConnectControlCount; i++) {
		const ExpectedControl &want = kConnectControls[i];
		const DialogItem &item = d.items[i];
		SCOPED_TRACE("control " + std::to_string(i));
		EXPECT_EQ(item.id, want.id);
		EXPECT_EQ(class_by_name(item.window_class), want.window_class);
		EXPECT_EQ(item.title, want.text);
		EXPECT_EQ(item.x, want.x);
		EXPECT_EQ(item.y, want.y);
		EXPECT_EQ(item.cx, want.cx);
		EXPECT_EQ(item.cy, want.cy);
		// Compared as a whole, so a style too many fails just like a missing one.
		EXPECT_EQ(item.style, DWORD(WS_CHILD | WS_VISIBLE) | want.styles);
		EXPECT_EQ(item.ex_style, 0u);
	}
}

// FALSE leaves every message to the dialog manager, so the test sees the behaviour of the template
// alone.
INT_PTR CALLBACK idle_dialog_proc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

TEST(ConnectDialog, CreatedDialogHasItsChildrenAndTabsThroughTheFields) {
	HWND dialog = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(20), nullptr, idle_dialog_proc, 0);
	ASSERT_NE(dialog, nullptr);
	wchar_t text[64] = {};
	GetWindowTextW(dialog, text, 64);
	EXPECT_STREQ(text, L"Connect to Relay");

	// Children come in template order, which is the tab order.
	std::vector<HWND> children;
	for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
		children.push_back(child);
	ASSERT_EQ(children.size(), kConnectControlCount);
	for (size_t i = 0; i < kConnectControlCount; i++) {
		SCOPED_TRACE("control " + std::to_string(i));
		wchar_t name[64] = {};
		GetClassNameW(children[i], name, 64);
		EXPECT_EQ(class_by_name(name), kConnectControls[i].window_class);
		GetWindowTextW(children[i], text, 64);
		EXPECT_STREQ(text, kConnectControls[i].text);
		EXPECT_EQ(uint32_t(GetDlgCtrlID(children[i])), kConnectControls[i].id);
	}

	HWND host = GetDlgItem(dialog, 22), port = GetDlgItem(dialog, 23);
	HWND ok = GetDlgItem(dialog, IDOK), exit = GetDlgItem(dialog, IDCANCEL);
	EXPECT_EQ(GetNextDlgTabItem(dialog, host, FALSE), port);
	EXPECT_EQ(GetNextDlgTabItem(dialog, port, FALSE), ok);
	EXPECT_EQ(GetNextDlgTabItem(dialog, ok, FALSE), exit);
	// The order wraps round from the last button to the first field. The labels are passed over
	// because they lack WS_TABSTOP.
	EXPECT_EQ(GetNextDlgTabItem(dialog, exit, FALSE), host);
	// Enter means Connect.
	EXPECT_EQ(LOWORD(SendMessageW(dialog, DM_GETDEFID, 0, 0)), IDOK);
	DestroyWindow(dialog);
}

// ---------------------------------------------------------------------------------------------------------
// Manifest

using Attributes = std::map<std::string, std::string>;

// The start tags of a small XML document, with their attributes, in document order. Enough for a manifest:
// no entities, no CDATA; comments and processing instructions are skipped.
std::vector<std::pair<std::string, Attributes>> start_tags(const std::string &xml) {
	std::vector<std::pair<std::string, Attributes>> tags;
	size_t at = 0;
	while ((at = xml.find('<', at)) != std::string::npos) {
		if (xml.compare(at, 4, "<!--") == 0) {
			// Continues from the end of the comment, so that tags written inside it are not
			// reported.
			at = xml.find("-->", at);
			if (at == std::string::npos)
				break;
			continue;
		}
		// A tag is taken to end at the first '>', so attribute values must not contain that
		// character.
		size_t end = xml.find('>', at);
		if (end == std::string::npos)
			break;
		std::string tag = xml.substr(at + 1, end - at - 1);
		at = end;
		if (tag.empty() || tag[0] == '/' || tag[0] == '?' || tag[0] == '!')
			continue;
		// The slash ends the name too, for a tag like <a/>. A tag without attributes gives npos,
		// which makes the whole text the name and skips the attribute loop.
		size_t name_end = tag.find_first_of(" \t\r\n/");
		std::string name = tag.substr(0, name_end);
		Attributes attributes;
		size_t pos = name_end;
		while (pos != std::string::npos && (pos = tag.find('=', pos)) != std::string::npos) {
			// Works backwards from the equals sign, which allows spaces around it. In `a Id="x"`
			// the sign is at 4, the key ends at 3 and the space before it is at 1, so the key is
			// the two characters from 2, "Id".
			size_t key_end = tag.find_last_not_of(" \t\r\n", pos - 1);
			size_t key_start = tag.find_last_of(" \t\r\n", key_end);
			std::string key = tag.substr(key_start + 1, key_end - key_start);
			size_t open = tag.find_first_of("\"'", pos);
			if (open == std::string::npos)
				break;
			// Looks for the same kind of quote that opened the value, so the other kind may occur
			// inside it.
			size_t close = tag.find(tag[open], open + 1);
			if (close == std::string::npos)
				break;
			attributes[key] = tag.substr(open + 1, close - open - 1);
			pos = close + 1;
		}
		tags.emplace_back(name, attributes);
	}
	return tags;
}

TEST(Manifest, NamesLumoAndDependsOnCommonControlsSix) {
	Bytes bytes = resource(MAKEINTRESOURCEW(24), 1);
	ASSERT_NE(bytes.data, nullptr);
	// The resource has no terminating zero, so the length has to be given.
	std::string xml(reinterpret_cast<const char *>(bytes.data), bytes.size);
	std::vector<Attributes> identities;
	std::set<std::string> supported;
	for (const auto &tag : start_tags(xml)) {
		if (tag.first == "assemblyIdentity")
			identities.push_back(tag.second);
		else if (tag.first == "supportedOS") {
			// A tag without an Id adds an empty string, which then fails the comparison with the
			// expected set. Letter case is levelled because the digits of a GUID may be written
			// either way.
			std::string id = tag.second.count("Id") ? tag.second.at("Id") : "";
			for (char &c : id)
				c = char(std::tolower(static_cast<unsigned char>(c)));
			supported.insert(id);
		}
	}
	ASSERT_EQ(identities.size(), 2u);
	// The program's own identity comes first, the dependency inside <dependentAssembly> second.
	EXPECT_EQ(identities[0]["type"], "win32");
	EXPECT_EQ(identities[0]["name"], "Lumo");
	EXPECT_EQ(identities[0]["version"], "1.0.0.0");
	// The whole map is compared, so an attribute too many in the dependency is an error as well.
	EXPECT_EQ(identities[1],
	          (Attributes{{"type", "win32"},
	                      {"name", "Microsoft.Windows.Common-Controls"},
	                      {"version", "6.0.0.0"},
	                      {"processorArchitecture", "*"},
	                      {"publicKeyToken", "6595b64144ccf1df"},
	                      {"language", "*"}}));
	EXPECT_EQ(supported, (std::set<std::string>{
	                         "{e2011457-1546-43c5-a5fe-008deee3d3f0}", // Vista
	                         "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}", // 7
	                         "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}", // 8
	                         "{1f676c76-80e1-4239-95bb-83d0f6d0da78}", // 8.1
	                         "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}", // 10
	                     }));
}

// Read back through the loader, which takes a setting only under its own namespace: 8.1 reads dpiAware
// ("true/pm": per monitor; Vista to 8 read the "true" as system-aware), 10 from 1607 on reads dpiAwareness
// and takes the first form it knows.
TEST(Manifest, DeclaresPerMonitorDpiAwarenessWithFallbacks) {
	struct Case {
		const wchar_t *settings_namespace, *name, *value;
	};
	const Case cases[] = {
		{L"http://schemas.microsoft.com/SMI/2005/WindowsSettings", L"dpiAware", L"true/pm"},
		{L"http://schemas.microsoft.com/SMI/2016/WindowsSettings", L"dpiAwareness", L"PerMonitorV2, PerMonitor"},
	};
	// Looked up: Vista lacks it, and so do the headers written for it.
	auto query = reinterpret_cast<BOOL(WINAPI *)(DWORD, HANDLE, PCWSTR, PCWSTR, PWSTR, SIZE_T, SIZE_T *)>(
		reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "QueryActCtxSettingsW")));
	ASSERT_NE(query, nullptr);
	for (const Case &c : cases) {
		SCOPED_TRACE(testing::PrintToString(std::wstring(c.name)));
		wchar_t value[64] = {};
		SIZE_T written = 0;
		ASSERT_TRUE(query(0, nullptr, c.settings_namespace, c.name, value, 64, &written)) << GetLastError();
		EXPECT_EQ(std::wstring(value), c.value);
	}
}

TEST(Manifest, LoaderRedirectsCommonControlsToVersionSix) {
	// The manifest only helps if the loader accepts it: the process's activation context then redirects
	// comctl32.dll to the side-by-side assembly of version 6. (Asking the library for its version does not
	// tell: Wine's copy of version 6 reports 5.81.)
	ACTCTX_SECTION_KEYED_DATA redirection = {};
	// The size has to be filled in before the call, which uses it to tell the version of the
	// structure.
	redirection.cbSize = sizeof redirection;
	EXPECT_TRUE(FindActCtxSectionStringW(0, nullptr, ACTIVATION_CONTEXT_SECTION_DLL_REDIRECTION, L"comctl32.dll",
	                                     &redirection));
	HMODULE comctl = LoadLibraryW(L"comctl32.dll");
	ASSERT_NE(comctl, nullptr);
	wchar_t path[MAX_PATH] = {};
	GetModuleFileNameW(comctl, path, MAX_PATH);
	std::wstring lower = path;
	for (wchar_t &c : lower)
		c = wchar_t(towlower(c));
	// The folder of a side-by-side assembly carries its name, key token and version. Only "6.0."
	// is matched because the rest of the version differs between systems, and the path is lowered
	// first because its letter case may differ too.
	EXPECT_NE(lower.find(L"microsoft.windows.common-controls_6595b64144ccf1df_6.0."), std::wstring::npos) << lower;
}

} // namespace
