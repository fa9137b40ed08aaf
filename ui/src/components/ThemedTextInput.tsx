import type { Ref } from "react";
import { StyleSheet, TextInput, type TextInputProps } from "react-native";

import { fontFamilyStyles } from "@/theme/fonts";
import { BorderWidth, fontSize, IconSize, Spacing } from "@/theme/scales";
import { useTheme } from "@/theme/ThemeProvider";

export interface ThemedTextInputProps extends TextInputProps {
  ref?: Ref<TextInput>;
}

/** A text field in the theme's text colour, its placeholder in the tertiary one. */
export function ThemedTextInput({ style, ref, ...rest }: ThemedTextInputProps) {
  const { colors } = useTheme();
  return (
    <TextInput
      ref={ref}
      placeholderTextColor={colors.textTertiary}
      style={[
        fontFamilyStyles.regular,
        styles.field,
        {
          color: colors.textPrimary,
          backgroundColor: colors.backgroundSecondary,
          borderColor: colors.border,
        },
        style,
      ]}
      {...rest}
    />
  );
}

const styles = StyleSheet.create({
  field: {
    minHeight: IconSize.X11,
    paddingHorizontal: Spacing.X7,
    paddingVertical: Spacing.X4,
    borderRadius: Spacing.X4,
    borderWidth: BorderWidth.Bold,
    fontSize: fontSize.F14,
  },
});
