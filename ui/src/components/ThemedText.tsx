import { Text, type TextProps } from "react-native";

import type { ColorRole } from "@/theme/colors";
import { fontFamilyStyles, type FontFamilyName } from "@/theme/fonts";
import { fontSize, type FontSizeName } from "@/theme/scales";
import { useTheme } from "@/theme/ThemeProvider";

export interface ThemedTextProps extends TextProps {
  size?: FontSizeName;
  color?: ColorRole;
  fontFamily?: FontFamilyName;
}

export function ThemedText({
  size = "F14",
  color = "textPrimary",
  fontFamily = "regular",
  style,
  accessible = false,
  ...rest
}: ThemedTextProps) {
  const { colors } = useTheme();
  return (
    <Text
      accessible={accessible}
      style={[
        fontFamilyStyles[fontFamily],
        { fontSize: fontSize[size], color: colors[color] },
        style,
      ]}
      {...rest}
    />
  );
}
