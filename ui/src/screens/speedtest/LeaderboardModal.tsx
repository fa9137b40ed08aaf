import MaterialCommunityIcons from "@expo/vector-icons/MaterialCommunityIcons";
import MaterialIcons from "@expo/vector-icons/MaterialIcons";
import { useEffect, useState } from "react";
import { Animated, Pressable, ScrollView, StyleSheet, View } from "react-native";

import { BodyLayer } from "@/components/BodyLayer";
import { ThemedText } from "@/components/ThemedText";
import { useI18n } from "@/stores/hooks";
import { fontFamilyStyles } from "@/theme/fonts";
import { IconSize, Spacing } from "@/theme/scales";
import { useTheme } from "@/theme/ThemeProvider";

import { barPercent, scoreLine, type SpeedtestScore } from "./scores";

const RANK_COLOURS = ["#8B8CAE", "#6B9E8A", "#6B8CAE"];
const FADE_MS = 200;

export interface LeaderboardModalProps {
  visible: boolean;
  onClose(): void;
  scores: SpeedtestScore[];
}

function ScoreCard({ score, rank, best }: { score: SpeedtestScore; rank: number; best: number }) {
  const { colors } = useTheme();
  const podium = rank <= RANK_COLOURS.length;
  const colour = podium ? RANK_COLOURS[rank - 1] : colors.textTertiary;
  return (
    <View style={[styles.card, { backgroundColor: colors.backgroundTertiary }]} testID="score-card">
      <View style={styles.cardTop}>
        <ThemedText size="F16" fontFamily="bold" style={[styles.rank, { color: colour }]}>
          {rank}
        </ThemedText>
        <View style={styles.cardFigures}>
          <ThemedText size="F16" fontFamily="semiBold">
            {`${score.download} Mbps`}
          </ThemedText>
          <View style={[styles.track, { backgroundColor: colors.overlayLight }]}>
            <View
              style={[
                styles.bar,
                {
                  width: `${barPercent(score.download, best)}%`,
                  backgroundColor: colour,
                  opacity: podium ? 0.5 : 0.25,
                },
              ]}
            />
          </View>
          <ThemedText size="F10" color="textTertiary">
            {scoreLine(score)}
          </ThemedText>
        </View>
      </View>
    </View>
  );
}

/** The ten best results in a sheet from the bottom, over a dimmed page. */
export function LeaderboardModal({ visible, onClose, scores }: LeaderboardModalProps) {
  const { t } = useI18n();
  const { colors } = useTheme();
  const [opacity] = useState(() => new Animated.Value(0));
  // Stays drawn after closing until it has faded out.
  const [faded, setFaded] = useState(!visible);

  useEffect(() => {
    const fade = Animated.timing(opacity, {
      toValue: visible ? 1 : 0,
      duration: FADE_MS,
      useNativeDriver: false,
    });
    fade.start(({ finished }) => finished && setFaded(!visible));
    return () => fade.stop();
  }, [visible, opacity]);

  if (!visible && faded) return null;
  const best = scores.reduce((most, score) => Math.max(most, score.download), 0);
  return (
    <BodyLayer style={styles.layer} testID="leaderboard">
      <Animated.View style={[styles.fill, { opacity }]}>
        <Pressable
          style={styles.backdrop}
          onPress={onClose}
          accessibilityLabel={t("common.closeModal")}
        />
        <View style={[styles.sheet, { backgroundColor: colors.backgroundSecondary }]}>
          <View style={[styles.handle, { backgroundColor: colors.border }]} />
          <View style={styles.heading}>
            <View>
              <ThemedText size="F18" fontFamily="bold">
                {t("speedtest.topScores")}
              </ThemedText>
              <ThemedText size="F12" color="textTertiary">
                {t("speedtest.personalBest")}
              </ThemedText>
            </View>
            <Pressable
              testID="leaderboard-close"
              accessibilityRole="button"
              accessibilityLabel={t("common.closeModal")}
              onPress={onClose}
              style={styles.close}
            >
              <MaterialIcons name="close" size={IconSize.X5} color={colors.textPrimary} />
            </Pressable>
          </View>
          <ScrollView style={styles.list} contentContainerStyle={styles.listContent}>
            {scores.length === 0 ? (
              <View style={styles.empty}>
                <MaterialCommunityIcons
                  name="chart-timeline-variant"
                  size={IconSize.X10}
                  color={colors.textTertiary}
                />
                <ThemedText size="F14" color="textTertiary">
                  {t("speedtest.noScores")}
                </ThemedText>
              </View>
            ) : (
              scores.map((score, index) => (
                <ScoreCard key={score.id} score={score} rank={index + 1} best={best} />
              ))
            )}
          </ScrollView>
        </View>
      </Animated.View>
    </BodyLayer>
  );
}

const styles = StyleSheet.create({
  layer: { top: 0, left: 0, right: 0, bottom: 0 },
  fill: { flex: 1 },
  backdrop: {
    position: "absolute",
    top: 0,
    left: 0,
    right: 0,
    bottom: 0,
    backgroundColor: "rgba(0,0,0,0.5)",
  },
  sheet: {
    position: "absolute",
    left: 0,
    right: 0,
    bottom: 0,
    maxHeight: "70%",
    borderTopLeftRadius: 20,
    borderTopRightRadius: 20,
    paddingHorizontal: Spacing.X9,
    paddingBottom: Spacing.X9,
  },
  handle: {
    alignSelf: "center",
    width: 36,
    height: 4,
    borderRadius: 2,
    marginTop: Spacing.X4,
    marginBottom: Spacing.X7,
  },
  heading: {
    flexDirection: "row",
    alignItems: "center",
    justifyContent: "space-between",
    marginBottom: Spacing.X7,
  },
  close: { padding: Spacing.X3 },
  list: { maxHeight: 400 },
  listContent: { gap: Spacing.X4 },
  card: { borderRadius: Spacing.X5, padding: Spacing.X7 },
  cardTop: { flexDirection: "row", alignItems: "center", gap: Spacing.X7 },
  rank: { width: 24, textAlign: "center", ...fontFamilyStyles.bold },
  cardFigures: { flex: 1, gap: Spacing.X2 },
  track: { height: 6, borderRadius: 3, overflow: "hidden" },
  bar: { height: 6, borderRadius: 3 },
  empty: { alignItems: "center", gap: Spacing.X5, paddingVertical: Spacing.X16 },
});
