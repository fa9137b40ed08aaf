import { memo } from "react";
import { StyleSheet, View } from "react-native";

import { ThemedText } from "@/components/ThemedText";
import type { LogEntry } from "@/stores/LogStore";
import type { ColorRole } from "@/theme/colors";
import { Spacing } from "@/theme/scales";

import { localTime } from "./logEntries";

function levelColour(level: LogEntry["level"]): ColorRole {
  if (level === "error") return "textError";
  if (level === "warn") return "textWarning";
  return "textSecondary";
}

export const LogRow = memo(function LogRow({ entry }: { entry: LogEntry }) {
  return (
    <View style={styles.row} testID="diagnostics-entry">
      <ThemedText size="F10" fontFamily="mono" color="textTertiary" numberOfLines={1}>
        {`${localTime(entry.timestamp)} ${entry.source} `}
        <ThemedText size="F10" fontFamily="mono" color={levelColour(entry.level)}>
          {entry.level.toUpperCase()}
        </ThemedText>
        {` ${entry.tag}`}
      </ThemedText>
      <ThemedText size="F12">{entry.message}</ThemedText>
    </View>
  );
});

const styles = StyleSheet.create({
  row: { paddingVertical: Spacing.X3, gap: Spacing.X1 },
});
