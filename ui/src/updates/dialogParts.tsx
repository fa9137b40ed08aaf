// Pieces both update dialogs draw the same way.
import MaterialIcons from "@expo/vector-icons/MaterialIcons";
import type { ComponentProps } from "react";
import { ActivityIndicator, StyleSheet, View } from "react-native";

import { ThemedText } from "@/components/ThemedText";
import type { ColorRole } from "@/theme/colors";
import { IconSize, Spacing } from "@/theme/scales";
import { useTheme } from "@/theme/ThemeProvider";

type IconName = ComponentProps<typeof MaterialIcons>["name"];

/** A button's icon and label; a spinner takes the icon's place while busy. */
export function IconLabel({
  icon,
  label,
  color,
  busy = false,
}: {
  icon: IconName;
  label: string;
  color: ColorRole;
  busy?: boolean;
}) {
  const { colors } = useTheme();
  return (
    <View style={styles.row}>
      {busy ? (
        <ActivityIndicator size="small" color={colors[color]} />
      ) : (
        <MaterialIcons name={icon} size={IconSize.X5} color={colors[color]} />
      )}
      <ThemedText color={color} fontFamily="semiBold">
        {label}
      </ThemedText>
    </View>
  );
}

/** An italic note behind an info icon. */
export function InfoNote({ text }: { text: string }) {
  const { colors } = useTheme();
  return (
    <View style={styles.row}>
      <MaterialIcons name="info-outline" size={IconSize.X4} color={colors.textTertiary} />
      <ThemedText size="F12" color="textTertiary" style={styles.note}>
        {text}
      </ThemedText>
    </View>
  );
}

const styles = StyleSheet.create({
  row: { flexDirection: "row", alignItems: "center", justifyContent: "center", gap: Spacing.X4 },
  note: { fontStyle: "italic", flexShrink: 1 },
});
