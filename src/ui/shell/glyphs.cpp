// Glyph look-ups without a shaping engine: GetGlyphIndicesW for the basic plane, which it takes one
// UTF-16 unit at a time, and the font's own character map beyond it, which is read with GetFontData.
#include "ui/shell/glyphs.h"

#include <string>
#include <vector>

namespace {

// The table tag 'cmap' as GetFontData takes it: its four letters in file order, read as a DWORD.
constexpr DWORD CMAP_TAG = 0x70616D63;

// Where the system keeps, for each face, the faces that supply the characters it lacks.
constexpr wchar_t SYSTEM_LINK_KEY[] = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\FontLink\\SystemLink";

uint32_t read_u16(const uint8_t *at) { return uint32_t(at[0]) << 8 | at[1]; }

uint32_t read_u32(const uint8_t *at) {
	return uint32_t(at[0]) << 24 | uint32_t(at[1]) << 16 | uint32_t(at[2]) << 8 | at[3];
}

bool dc_has_glyph(HDC dc, HFONT font, char32_t code_point) {
	HGDIOBJ previous = SelectObject(dc, font);
	bool found = false;
	if (code_point <= 0xFFFF) {
		const wchar_t unit = wchar_t(code_point);
		WORD index = 0;
		found = GetGlyphIndicesW(dc, &unit, 1, &index, GGI_MARK_NONEXISTING_GLYPHS) == 1 && index != 0xFFFF;
	} else {
		const DWORD size = GetFontData(dc, CMAP_TAG, 0, nullptr, 0);
		if (size != GDI_ERROR && size != 0) {
			std::vector<uint8_t> table(size);
			if (GetFontData(dc, CMAP_TAG, 0, table.data(), size) == size)
				found = cmap_has_glyph(table.data(), table.size(), code_point);
		}
	}
	SelectObject(dc, previous);
	return found;
}

// The faces linked to the font's face, in the order the system tries them. Each entry reads "file,face"
// with optional scaling after; an entry of a file alone names no face and is left out.
std::vector<std::wstring> linked_faces(HDC dc, HFONT font) {
	HGDIOBJ previous = SelectObject(dc, font);
	wchar_t face[LF_FACESIZE] = {};
	const int face_length = GetTextFaceW(dc, LF_FACESIZE, face);
	SelectObject(dc, previous);
	std::vector<std::wstring> faces;
	if (face_length <= 0)
		return faces;

	HKEY key = nullptr;
	if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, SYSTEM_LINK_KEY, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
		return faces;
	DWORD type = 0, bytes = 0;
	std::wstring entries;
	if (RegQueryValueExW(key, face, nullptr, &type, nullptr, &bytes) == ERROR_SUCCESS && type == REG_MULTI_SZ) {
		entries.resize(bytes / sizeof(wchar_t) + 1);
		if (RegQueryValueExW(key, face, nullptr, &type, reinterpret_cast<BYTE *>(&entries[0]), &bytes) !=
			ERROR_SUCCESS)
			entries.clear();
		entries.resize(bytes / sizeof(wchar_t));
	}
	RegCloseKey(key);

	size_t start = 0;
	while (start < entries.size()) {
		size_t end = entries.find(L'\0', start);
		if (end == std::wstring::npos)
			end = entries.size();
		const std::wstring entry = entries.substr(start, end - start);
		start = end + 1;
		const size_t comma = entry.find(L',');
		if (comma == std::wstring::npos)
			continue;
		std::wstring linked = entry.substr(comma + 1, entry.find(L',', comma + 1) - comma - 1);
		if (!linked.empty() && linked.size() < LF_FACESIZE)
			faces.push_back(linked);
	}
	return faces;
}

}  // namespace

bool font_has_glyph(HFONT font, char32_t code_point) {
	if ((code_point >= 0xD800 && code_point <= 0xDFFF) || code_point > 0x10FFFF)
		return false;
	HDC dc = CreateCompatibleDC(nullptr);
	if (!dc)
		return false;
	bool found = dc_has_glyph(dc, font, code_point);
	if (!found) {
		LOGFONTW description = {};
		GetObjectW(font, sizeof description, &description);
		for (const std::wstring &face : linked_faces(dc, font)) {
			face.copy(description.lfFaceName, LF_FACESIZE - 1);
			description.lfFaceName[face.size()] = L'\0';
			HFONT linked = CreateFontIndirectW(&description);
			if (!linked)
				continue;
			found = dc_has_glyph(dc, linked, code_point);
			DeleteObject(linked);
			if (found)
				break;
		}
	}
	DeleteDC(dc);
	return found;
}

bool cmap_has_glyph(const uint8_t *table, size_t size, char32_t code_point) {
	if (!table || size < 4)
		return false;
	const size_t subtables = read_u16(table + 2);
	if (subtables > (size - 4) / 8)
		return false;
	for (size_t i = 0; i < subtables; i++) {
		const uint8_t *record = table + 4 + 8 * i;
		const uint32_t platform = read_u16(record), encoding = read_u16(record + 2);
		// Windows' full repertoire, or Unicode's own full-repertoire encodings.
		if (!((platform == 3 && encoding == 10) || (platform == 0 && (encoding == 4 || encoding == 6))))
			continue;
		const size_t offset = read_u32(record + 4);
		if (size < 16 || offset > size - 16)
			continue;
		const uint8_t *subtable = table + offset;
		const uint32_t format = read_u16(subtable);
		if (format != 12 && format != 13)
			continue;
		const size_t length = read_u32(subtable + 4), groups = read_u32(subtable + 12);
		if (length < 16 || length > size - offset || groups > (length - 16) / 12)
			continue;
		for (size_t k = 0; k < groups; k++) {
			const uint8_t *group = subtable + 16 + 12 * k;
			const uint32_t first = read_u32(group), last = read_u32(group + 4), glyph = read_u32(group + 8);
			if (code_point < first || code_point > last)
				continue;
			// Format 12 numbers the group's glyphs on from the first; format 13 gives them all one glyph.
			const uint64_t index = format == 12 ? uint64_t(glyph) + (code_point - first) : glyph;
			return index != 0;
		}
	}
	return false;
}
