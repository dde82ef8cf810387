#pragma once
// The sides an arrowed popover may point from, as a bit mask: Up means the
// arrow is drawn above the body (the popover lies below its anchor).
// APPopoverArrowDirectionUnknown (all bits set) stands for "none chosen".

#include <cstdint>

using APPopoverArrowDirection = uint32_t;
inline constexpr APPopoverArrowDirection APPopoverArrowDirectionUp = 1u << 0;
inline constexpr APPopoverArrowDirection APPopoverArrowDirectionDown = 1u << 1;
inline constexpr APPopoverArrowDirection APPopoverArrowDirectionLeft = 1u << 2;
inline constexpr APPopoverArrowDirection APPopoverArrowDirectionRight = 1u << 3;
inline constexpr APPopoverArrowDirection APPopoverArrowDirectionAny = 0xF;
inline constexpr APPopoverArrowDirection APPopoverArrowDirectionUnknown = UINT32_MAX;
