/*
 * Plain enumerations for the choices views take, such as styles, alignment and visibility. Those
 * that have an automatic member list it first, so a value-initialised one means automatic.
 */
#pragma once

namespace platform::ui {

enum class ColorScheme { light, dark };
enum class TruncationMode { head, middle, tail };
enum class TextAlignment { leading, center, trailing };
enum class ButtonStyle { automatic, plain, borderless, bordered, borderedProminent };
enum class TextFieldStyle { automatic, plain, roundedBorder, squareBorder };
enum class ProgressViewStyle { automatic, linear, circular };
enum class Visibility { automatic, visible, hidden };
enum class ImageScale { small, medium, large };
enum class TextSelectability { disabled, enabled };
enum class RoundedCornerStyle { circular, continuous };
enum class ImageInterpolation { none, low, medium, high };
// The trailing underscore is needed because template is a C++ keyword.
enum class ImageRenderingMode { original, template_ };
enum class LabelStyle { automatic, titleAndIcon, titleOnly, iconOnly };

enum class CursorShape { arrow, pointingHand, iBeam };

}  // namespace platform::ui
