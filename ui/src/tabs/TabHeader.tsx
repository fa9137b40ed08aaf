import { observer } from "mobx-react-lite";
import { useEffect, useRef, useState, type ReactNode } from "react";
import { Animated, StyleSheet, View } from "react-native";

import { Header } from "@/chrome/Header";
import { LogoMark } from "@/components/LogoMark";
import { ThemedText } from "@/components/ThemedText";
import { useI18n } from "@/stores/hooks";

const SPRING = { damping: 20, stiffness: 300, mass: 0.6, useNativeDriver: false };

function centreFor(index: number, t: (key: string) => string): ReactNode {
  if (index === 1)
    return (
      <ThemedText fontFamily="bold" size="F20">
        {t("speedtest.title")}
      </ThemedText>
    );
  if (index === 3)
    return (
      <ThemedText fontFamily="bold" size="F20">
        {t("settings.title")}
      </ThemedText>
    );
  return <LogoMark width={120} />;
}

/** The tab roots' header; its centre follows the tab, sliding when the change came from a swipe. */
export const TabHeader = observer(function TabHeader({
  index,
  fromSwipe,
}: {
  index: number;
  fromSwipe: boolean;
}) {
  const { t } = useI18n();
  const [shown, setShown] = useState({ index, previous: null as number | null, direction: 1 });
  const progress = useRef(new Animated.Value(1)).current;

  useEffect(() => {
    if (index === shown.index) return;
    const direction = index > shown.index ? 1 : -1;
    setShown({ index, previous: fromSwipe ? shown.index : null, direction });
    if (fromSwipe) {
      progress.setValue(0);
      Animated.spring(progress, { toValue: 1, ...SPRING }).start(() =>
        setShown((s) => ({ ...s, previous: null })),
      );
    } else {
      progress.setValue(1);
    }
  }, [index, fromSwipe, shown.index, progress]);

  const incoming = {
    opacity: progress,
    transform: [
      {
        translateX: progress.interpolate({
          inputRange: [0, 1],
          outputRange: [40 * shown.direction, 0],
        }),
      },
      { scale: progress.interpolate({ inputRange: [0, 1], outputRange: [0.92, 1] }) },
    ],
  };
  const outgoing = {
    opacity: progress.interpolate({ inputRange: [0, 1], outputRange: [1, 0] }),
    transform: [
      {
        translateX: progress.interpolate({
          inputRange: [0, 1],
          outputRange: [0, -40 * shown.direction],
        }),
      },
      { scale: progress.interpolate({ inputRange: [0, 1], outputRange: [1, 0.92] }) },
    ],
  };
  const centre = (
    <View style={styles.centre} testID="tab-header-centre">
      {shown.previous !== null ? (
        <Animated.View style={[styles.layer, outgoing]}>
          {centreFor(shown.previous, t)}
        </Animated.View>
      ) : null}
      <Animated.View style={[styles.layer, incoming]}>{centreFor(shown.index, t)}</Animated.View>
    </View>
  );
  return <Header back={false} centerContent={centre} />;
});

const styles = StyleSheet.create({
  centre: { height: 40, alignSelf: "stretch", alignItems: "center", justifyContent: "center" },
  layer: { position: "absolute", alignItems: "center", justifyContent: "center" },
});
