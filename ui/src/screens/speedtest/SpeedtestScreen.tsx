import { observer } from "mobx-react-lite";
import { useEffect, useState } from "react";
import { StyleSheet, useWindowDimensions, View } from "react-native";

import { HeaderSpacer } from "@/chrome/Header";
import { Content } from "@/components/Content";
import { Spacing } from "@/theme/scales";

import { gaugeSize } from "./gaugeGeometry";
import { LeaderboardModal } from "./LeaderboardModal";
import { PhaseLabel } from "./PhaseLabel";
import { ResultBoxes } from "./ResultBoxes";
import { SpeedGauge } from "./SpeedGauge";
import { SpeedtestSession } from "./SpeedtestSession";
import { TrophyButton } from "./TrophyButton";
import { useNeedle } from "./useNeedle";

export const SpeedtestScreen = observer(function SpeedtestScreen() {
  const [session] = useState(() => new SpeedtestSession());
  const { width } = useWindowDimensions();
  const [groupHeight, setGroupHeight] = useState<number | null>(null);
  const [resultsHeight, setResultsHeight] = useState<number | null>(null);
  const needle = useNeedle(session.progress);

  useEffect(() => {
    session.publish();
    void session.lookUpAddress();
    return () => session.dispose();
  }, [session]);

  const size = gaugeSize(width, groupHeight, Spacing.X8, resultsHeight);
  return (
    <View style={styles.fill} testID="screen-speedtest">
      <HeaderSpacer />
      <Content>
        <View
          style={styles.group}
          onLayout={(event) => setGroupHeight(event.nativeEvent.layout.height)}
        >
          <View style={styles.trophy}>
            <TrophyButton onPress={() => session.openLeaderboard()} />
          </View>
          <SpeedGauge size={size} needle={needle} progress={session.progress} />
          <PhaseLabel progress={session.progress} address={session.publicAddress} />
          <ResultBoxes
            progress={session.progress}
            onHeight={(height) => setResultsHeight(height)}
          />
        </View>
      </Content>
      <LeaderboardModal
        visible={session.leaderboardVisible}
        onClose={() => session.closeLeaderboard()}
        scores={session.scores}
      />
    </View>
  );
});

const styles = StyleSheet.create({
  fill: { flex: 1, width: "100%" },
  group: { flex: 1, alignItems: "center", gap: Spacing.X8 },
  trophy: { position: "absolute", top: 0, right: 0, zIndex: 1 },
});
