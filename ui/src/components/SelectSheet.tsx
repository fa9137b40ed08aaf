// A list of choices in a bottom sheet, optionally with a search field.
import MaterialIcons from "@expo/vector-icons/MaterialIcons";
import { useState } from "react";
import { Pressable, StyleSheet, TextInput, View } from "react-native";

import { useI18n } from "@/stores/hooks";
import { fontFamilyStyles } from "@/theme/fonts";
import { fontSize, IconSize, Spacing } from "@/theme/scales";
import { useTheme } from "@/theme/ThemeProvider";

import { filterOptions, selectSheetSnapPoint } from "./sheetLayout";
import { SheetModal, type SheetModalProps } from "./SheetModal";
import { ThemedText } from "./ThemedText";

export interface SelectOption {
  key: string;
  label: string;
  /** A text (an emoji, a flag) drawn before the label. */
  icon?: string;
  divider?: boolean;
}

export interface SelectSheetProps extends Omit<SheetModalProps, "children" | "snapPoints"> {
  options: readonly SelectOption[];
  selectedKey: string | null;
  onSelect(key: string): void;
  searchable?: boolean;
}

const TINT = {
  dark: { selected: "rgba(228, 0, 70, 0.12)", pressed: "rgba(228, 0, 70, 0.05)" },
  light: { selected: "rgba(66, 133, 244, 0.15)", pressed: "rgba(66, 133, 244, 0.05)" },
};

export function SelectSheet({
  options,
  selectedKey,
  onSelect,
  onClose,
  searchable = false,
  testID,
  ...sheet
}: SelectSheetProps) {
  const { colors, mode } = useTheme();
  const { t } = useI18n();
  const [query, setQuery] = useState("");
  const tint = TINT[mode];
  const shown = searchable ? filterOptions(options, query) : options;

  const close = () => {
    setQuery("");
    onClose();
  };
  const choose = (key: string) => {
    setQuery("");
    onSelect(key);
    onClose();
  };

  return (
    <SheetModal
      {...sheet}
      testID={testID}
      onClose={close}
      snapPoints={[selectSheetSnapPoint(options.length, searchable)]}
    >
      {searchable ? (
        <View style={[styles.search, { backgroundColor: colors.backgroundSecondary }]}>
          <MaterialIcons name="search" size={IconSize.X5} color={colors.textTertiary} />
          <TextInput
            value={query}
            onChangeText={setQuery}
            placeholder={t("common.search")}
            placeholderTextColor={colors.textPlaceholder}
            style={[styles.searchInput, { color: colors.textPrimary }]}
          />
          {query !== "" ? (
            <Pressable accessibilityRole="button" onPress={() => setQuery("")}>
              <MaterialIcons name="close" size={IconSize.X5} color={colors.textTertiary} />
            </Pressable>
          ) : null}
        </View>
      ) : null}
      {shown.map((option, index) => (
        <Pressable
          key={option.key}
          accessibilityRole="button"
          accessibilityState={{ selected: option.key === selectedKey }}
          onPress={() => choose(option.key)}
          testID={testID && `${testID}-option-${option.key}`}
          style={({ pressed }) => [
            styles.option,
            index === 0 && styles.first,
            option.divider && { borderBottomWidth: 1, borderBottomColor: colors.divider },
            option.key === selectedKey
              ? { backgroundColor: tint.selected }
              : pressed && { backgroundColor: tint.pressed },
          ]}
        >
          {option.icon ? <ThemedText size="F18">{option.icon}</ThemedText> : null}
          <ThemedText size="F16">{option.label}</ThemedText>
        </Pressable>
      ))}
    </SheetModal>
  );
}

const styles = StyleSheet.create({
  search: {
    flexDirection: "row",
    alignItems: "center",
    gap: Spacing.X4,
    marginHorizontal: Spacing.X12,
    marginBottom: Spacing.X5,
    paddingHorizontal: Spacing.X7,
    borderRadius: Spacing.X7,
  },
  searchInput: {
    flex: 1,
    paddingVertical: Spacing.X7,
    fontSize: fontSize.F16,
    ...fontFamilyStyles.regular,
  },
  option: {
    flexDirection: "row",
    alignItems: "center",
    gap: Spacing.X7,
    minHeight: 49,
    paddingHorizontal: Spacing.X12,
    marginHorizontal: Spacing.X5,
    borderRadius: Spacing.X7,
  },
  first: { marginBottom: Spacing.X5 },
});
