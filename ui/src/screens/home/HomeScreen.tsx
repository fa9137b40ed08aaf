import { StyleSheet, View } from "react-native";

import { HeaderSpacer } from "@/chrome/Header";
import { Content } from "@/components/Content";

import { ConnectionStatsRow } from "./ConnectionStatsRow";
import { LocationPicker } from "./LocationPicker";

export function HomeScreen() {
  return (
    <View style={styles.fill} testID="screen-home">
      <HeaderSpacer />
      <Content>
        <LocationPicker />
        <ConnectionStatsRow />
      </Content>
    </View>
  );
}

const styles = StyleSheet.create({ fill: { flex: 1, width: "100%" } });
