import { StyleSheet, View } from "react-native";

import { GlassView } from "@/components/GlassView";
import { ThemedText } from "@/components/ThemedText";
import { useI18n } from "@/stores/hooks";
import { fontFamilyStyles } from "@/theme/fonts";
import { Spacing } from "@/theme/scales";
import { useTheme } from "@/theme/ThemeProvider";

import type { SpeedtestPhase, SpeedtestUiProgress } from "./progress";

interface Box {
  phase: SpeedtestPhase;
  label: string;
  unit: string;
  value: (progress: SpeedtestUiProgress) => number | null;
  flex: number;
  valueSize: number;
}

const BOXES: Box[] = [
  {
    phase: "ping",
    label: "speedtest.ping",
    unit: "ms",
    value: (p) => p.ping,
    flex: 0.26,
    valueSize: 20,
  },
  {
    phase: "download",
    label: "speedtest.downloadLabel",
    unit: "Mbps",
    value: (p) => p.download,
    flex: 0.38,
    valueSize: 34,
  },
  {
    phase: "upload",
    label: "speedtest.uploadLabel",
    unit: "Mbps",
    value: (p) => p.upload,
    flex: 0.26,
    valueSize: 20,
  },
];

export interface ResultBoxesProps {
  progress: SpeedtestUiProgress;
  /** Told the row's height whenever its layout changes. */
  onHeight?(height: number): void;
}

/** Ping, download and upload side by side; the running phase's box is tinted. */
export function ResultBoxes({ progress, onHeight }: ResultBoxesProps) {
  const { t } = useI18n();
  const { colors } = useTheme();
  return (
    <View style={styles.row} onLayout={(event) => onHeight?.(event.nativeEvent.layout.height)}>
      {BOXES.map((box) => {
        const value = box.value(progress);
        const running = progress.phase === box.phase;
        return (
          <GlassView
            key={box.phase}
            intensity={50}
            testID={`speedtest-${box.phase}`}
            style={[
              styles.box,
              { flex: box.flex, borderColor: colors.border },
              running ? styles.running : null,
            ]}
          >
            <ThemedText size="F10" color="textTertiary">
              {t(box.label)}
            </ThemedText>
            <ThemedText
              color={value === null ? "textTertiary" : "textPrimary"}
              style={[fontFamilyStyles.bold, { fontSize: box.valueSize }]}
              testID={`speedtest-${box.phase}-value`}
            >
              {value === null ? "--" : String(value)}
            </ThemedText>
            <ThemedText size="F10" color="textTertiary">
              {box.unit}
            </ThemedText>
          </GlassView>
        );
      })}
    </View>
  );
}

const styles = StyleSheet.create({
  row: {
    width: "100%",
    maxWidth: 400,
    flexDirection: "row",
    justifyContent: "space-between",
    alignItems: "center",
  },
  box: {
    aspectRatio: 1.25,
    borderRadius: 16,
    borderWidth: StyleSheet.hairlineWidth,
    overflow: "hidden",
    alignItems: "center",
    justifyContent: "center",
    gap: Spacing.X1,
  },
  running: {
    backgroundColor: "rgba(107, 140, 174, 0.08)",
    borderColor: "rgba(107, 140, 174, 0.25)",
  },
});
