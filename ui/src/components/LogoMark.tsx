import Svg, { Path } from "react-native-svg";

import { palette } from "@/theme/colors";
import { useTheme } from "@/theme/ThemeProvider";

// The wordmark in an 860 x 234 box: Z, U, V and a ring O, filled even-odd.
const WORDMARK =
  "M0 0H190V48L70 186H190V234H0V186L120 48H0Z" +
  "M223 0H273V150A45 45 0 0 0 363 150V0H413V150A95 84 0 0 1 223 150Z" +
  "M446 0H500L541 170L582 0H636L568 234H514Z" +
  "M670 117A95 117 0 1 0 860 117A95 117 0 1 0 670 117Z" +
  "M720 117A45 67 0 1 0 810 117A45 67 0 1 0 720 117Z";

export interface LogoMarkProps {
  width?: number;
  color?: string;
  variant?: "light" | "dark" | "inverted";
}

export function logoHeight(width: number): number {
  return (width * 234) / 860;
}

export function LogoMark({ width = 120, color, variant }: LogoMarkProps) {
  const { mode } = useTheme();
  let fill = color;
  if (!fill && variant === "light") fill = palette.darkText;
  if (!fill && variant === "dark") fill = palette.lightText;
  if (!fill) {
    const shown = variant === "inverted" ? (mode === "dark" ? "light" : "dark") : mode;
    fill = shown === "dark" ? palette.darkText : palette.lightText;
  }
  return (
    <Svg width={width} height={logoHeight(width)} viewBox="0 0 860 234" accessibilityLabel="ZUVO">
      <Path d={WORDMARK} fill={fill} fillRule="evenodd" />
    </Svg>
  );
}
