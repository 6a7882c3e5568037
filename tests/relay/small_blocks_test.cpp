// The small blocks that events and items live in: every block holds its whole size apart from every
// other live block, whatever sizes come and go in whatever order, and objects of every member find
// their way back through the base they are deleted by.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "relay/relay.h"

namespace {

struct Live {
	unsigned char *block;
	std::size_t size;
	unsigned char mark;
};

void fill(const Live &live) { std::memset(live.block, live.mark, live.size); }

bool intact(const Live &live) {
	for (std::size_t i = 0; i < live.size; i++)
		if (live.block[i] != live.mark) return false;
	return true;
}

TEST(SmallBlocks, LiveBlocksNeverOverlapAndKeepTheirBytes) {
	const std::size_t sizes[] = {0, 1, 15, 16, 17, 31, 32, 48, 100, 255, 256, 257, 1000, 70000};
	std::vector<Live> live;
	unsigned char mark = 1;
	// Three rounds: each frees every other block, then allocates again, so freed blocks come back.
	for (int round = 0; round < 3; round++) {
		for (std::size_t size : sizes)
			for (int copy = 0; copy < 20; copy++) {
				Live block = {static_cast<unsigned char *>(Relay::small_block_new(size)), size, mark++};
				ASSERT_NE(block.block, nullptr);
				EXPECT_EQ(0u, reinterpret_cast<std::uintptr_t>(block.block) % alignof(std::max_align_t)) << size;
				fill(block);
				live.push_back(block);
			}
		for (const Live &block : live) EXPECT_TRUE(intact(block)) << "a block of " << block.size << " bytes";
		std::vector<Live> kept;
		for (std::size_t i = 0; i < live.size(); i++) {
			if (i % 2)
				Relay::small_block_delete(live[i].block, live[i].size);
			else
				kept.push_back(live[i]);
		}
		live = kept;
	}
	for (const Live &block : live) {
		EXPECT_TRUE(intact(block)) << "a block of " << block.size << " bytes";
		Relay::small_block_delete(block.block, block.size);
	}
	Relay::small_block_delete(nullptr, 16);
}

TEST(SmallBlocks, EventsAndItemsOfEveryMemberAreMadeAndDeletedThroughTheirBase) {
	std::vector<std::unique_ptr<Relay::ItemData>> items;
	for (int round = 0; round < 2; round++) {
		for (int8_t tag = 1; tag <= 10; tag++) {
			auto item = Relay::readItemData(static_cast<Relay::Item>(tag));
			ASSERT_NE(item, nullptr) << int(tag);
			if (auto text = dynamic_cast<Relay::ItemData_Text *>(item.get()))
				text->text = L"a text longer than any inline string";
			items.push_back(std::move(item));
		}
		std::vector<std::unique_ptr<Relay::EventData>> events;
		for (int8_t tag = 1; tag <= 14; tag++) {
			events.push_back(Relay::readEventData(static_cast<Relay::Event>(tag)));
			ASSERT_NE(events.back(), nullptr) << int(tag);
		}
		for (int8_t tag = 1; tag <= 14; tag++)
			EXPECT_EQ(static_cast<Relay::Event>(tag), events[size_t(tag - 1)]->event);
		items.erase(items.begin(), items.begin() + 5);
	}
	for (const auto &item : items) {
		if (auto text = dynamic_cast<Relay::ItemData_Text *>(item.get())) {
			EXPECT_EQ(text->text, L"a text longer than any inline string");
		}
	}
}

}  // namespace
