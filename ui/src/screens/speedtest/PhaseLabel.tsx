import Feather from "@expo/vector-icons/Feather";
import { observer } from "mobx-react-lite";
import { StyleSheet, View } from "react-native";

import { ThemedText } from "@/components/ThemedText";
import { useI18n } from "@/stores/hooks";
import { Spacing } from "@/theme/scales";

import type { SpeedtestUiProgress } from "./progress";

const PHASE_COLOUR = "#8B8CAE";

/** One line under the gauge naming what the test is doing, or how it ended. */
export const PhaseLabel = observer(function PhaseLabel({
  progress,
  address,
}: {
  progress: SpeedtestUiProgress;
  address: string | null;
}) {
  const { t } = useI18n();
  let icon: "arrow-down" | "arrow-up" | "dot" | null = null;
  let text: string | null = null;
  let failed = false;
  switch (progress.phase) {
    case "ping":
      icon = "dot";
      text = t(progress.retrying ? "speedtest.retrying" : "speedtest.measuringPing");
      break;
    case "download":
      icon = "arrow-down";
      text = t("speedtest.download");
      break;
    case "upload":
      icon = "arrow-up";
      text = t("speedtest.upload");
      break;
    case "done":
      text = address ? t("speedtest.testedFrom", { ip: address }) : null;
      break;
    case "error":
      failed = true;
      text = t("speedtest.testFailed") + (progress.error ? `: ${progress.error}` : "");
      break;
  }
  return (
    <View style={styles.label} testID="speedtest-phase">
      {icon === "dot" ? <View style={styles.dot} /> : null}
      {icon && icon !== "dot" ? <Feather name={icon} size={12} color={PHASE_COLOUR} /> : null}
      {text !== null ? (
        <ThemedText
          size="F10"
          numberOfLines={1}
          testID="speedtest-phase-text"
          color={failed ? "textError" : undefined}
          style={failed ? null : { color: PHASE_COLOUR }}
        >
          {text}
        </ThemedText>
      ) : null}
    </View>
  );
});

const styles = StyleSheet.create({
  label: {
    height: 20,
    flexDirection: "row",
    alignItems: "center",
    justifyContent: "center",
    gap: Spacing.X3,
  },
  dot: { width: 6, height: 6, borderRadius: 3, backgroundColor: PHASE_COLOUR },
});
