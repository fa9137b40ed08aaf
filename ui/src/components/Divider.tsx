import { StyleSheet, View } from "react-native";

import { BorderWidth, Spacing } from "@/theme/scales";
import { useTheme } from "@/theme/ThemeProvider";

import { ThemedText } from "./ThemedText";

export interface DividerProps {
  vertical?: boolean;
  /** The length of a vertical line. */
  height?: number;
  color?: string;
  thickness?: number;
  text?: string;
}

/** A line, split around the text when one is given. */
export function Divider({
  vertical = false,
  height = 100,
  color,
  thickness = BorderWidth.Thin,
  text,
}: DividerProps) {
  const { colors } = useTheme();
  const line = color ?? colors.divider;
  if (vertical) return <View style={{ width: thickness, height, backgroundColor: line }} />;
  const rule = <View style={[styles.rule, { height: thickness, backgroundColor: line }]} />;
  if (!text) return <View style={styles.row}>{rule}</View>;
  return (
    <View style={styles.row}>
      {rule}
      <ThemedText size="F12" color="textTertiary">
        {text}
      </ThemedText>
      {rule}
    </View>
  );
}

const styles = StyleSheet.create({
  row: {
    flexDirection: "row",
    alignItems: "center",
    gap: Spacing.X4,
    marginVertical: Spacing.X8,
  },
  rule: { flex: 1 },
});
