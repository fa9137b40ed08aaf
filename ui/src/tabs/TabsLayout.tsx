import { LinearGradient } from "expo-linear-gradient";
import { useRouter, useSegments } from "expo-router";
import { Tabs } from "expo-router/tabs";
import { observer } from "mobx-react-lite";
import { useCallback, useEffect, useRef, useState } from "react";
import { Animated, StyleSheet, View } from "react-native";
import { Gesture, GestureDetector } from "react-native-gesture-handler";

import { LogoMark } from "@/components/LogoMark";
import { useRootStore } from "@/stores/RootStoreContext";
import { BarHeight, Spacing } from "@/theme/scales";
import { useTheme } from "@/theme/ThemeProvider";

import { FloatingTabBar } from "./FloatingTabBar";
import { LinuxClickTarget } from "./LinuxClickTarget";
import { MainButtonOverlay } from "./MainButtonOverlay";
import { TabHeader } from "./TabHeader";
import * as Haptics from "./haptics";
import { TAB_ROUTES, swipeTarget } from "./tabRoutes";

const SPRING = { damping: 20, stiffness: 300, mass: 0.6, useNativeDriver: false };
const SCENE_BOTTOM = BarHeight.X14 + Spacing.X16;

export const TabsLayout = observer(function TabsLayout() {
  const root = useRootStore();
  const { mode, colors } = useTheme();
  const router = useRouter();
  const segments = useSegments();
  const [active, setActive] = useState({ index: 0, fromSwipe: false });
  const swipeFlag = useRef(false);
  const translation = useRef(new Animated.Value(0)).current;
  const slide = useRef(new Animated.Value(0)).current;
  const opacity = useRef(new Animated.Value(1)).current;
  const barOffset = useRef(Animated.multiply(slide, -1)).current;

  const onIndexChange = useCallback((index: number, fromSwipe: boolean) => {
    if (fromSwipe) swipeFlag.current = true;
    setActive((previous) => {
      if (previous.index === index) return previous;
      const swiped = fromSwipe || swipeFlag.current;
      swipeFlag.current = false;
      return { index, fromSwipe: swiped };
    });
  }, []);

  const previousIndex = useRef(active.index);
  useEffect(() => {
    const from = previousIndex.current;
    previousIndex.current = active.index;
    if (from === active.index || !active.fromSwipe) return;
    slide.setValue(active.index > from ? 40 : -40);
    opacity.setValue(0.5);
    Animated.parallel([
      Animated.spring(slide, { toValue: 0, ...SPRING }),
      Animated.spring(opacity, { toValue: 1, ...SPRING }),
    ]).start();
  }, [active, slide, opacity]);

  const goTo = (name: string) => {
    Haptics.light();
    swipeFlag.current = true;
    router.navigate(`/(tabs)/${name}` as never);
  };

  const activeName = TAB_ROUTES[active.index]?.name ?? "";
  const swipe = Gesture.Pan()
    .runOnJS(true)
    .activeOffsetX([-30, 30])
    .failOffsetY([-15, 15])
    .onUpdate((e) => translation.setValue(e.translationX))
    .onEnd((e) => {
      const target = swipeTarget(activeName, e.translationX, e.velocityX);
      if (target) goTo(target);
      Animated.timing(translation, { toValue: 0, duration: 200, useNativeDriver: false }).start();
    });

  // Opacity |translation| / 120, up to the theme's maximum.
  const glowMax = mode === "dark" ? 0.04 : 0.25;
  const leftGlow = translation.interpolate({
    inputRange: [0, 120 * glowMax],
    outputRange: [0, glowMax],
    extrapolate: "clamp",
  });
  const rightGlow = translation.interpolate({
    inputRange: [-120 * glowMax, 0],
    outputRange: [glowMax, 0],
    extrapolate: "clamp",
  });
  const onTabRoot = segments.length <= 2;
  const showDaemonDialog = root.daemonInstall?.showModal ?? false;

  return (
    <View style={[styles.fill, { backgroundColor: colors.backgroundPrimary }]}>
      <GestureDetector gesture={swipe}>
        <Animated.View style={[styles.fill, { opacity, transform: [{ translateX: slide }] }]}>
          <Tabs
            tabBar={(props) => (
              <FloatingTabBar {...props} onIndexChange={onIndexChange} offset={barOffset} />
            )}
            screenOptions={{
              headerShown: false,
              tabBarShowLabel: false,
              lazy: false,
              animation: "none",
              tabBarStyle: { backgroundColor: "transparent" },
              sceneStyle: {
                backgroundColor: colors.backgroundPrimary,
                paddingBottom: SCENE_BOTTOM,
              },
            }}
          >
            {TAB_ROUTES.map((tab) => (
              <Tabs.Screen
                key={tab.name}
                name={tab.name}
                options={{ title: tab.title, href: tab.icon ? undefined : null }}
              />
            ))}
          </Tabs>
        </Animated.View>
      </GestureDetector>
      <View pointerEvents="none" style={styles.watermark}>
        <LogoMark width={100} color={`${colors.border}30`} />
      </View>
      <Animated.View
        pointerEvents="none"
        style={[styles.glow, styles.glowLeft, { opacity: leftGlow }]}
      >
        <LinearGradient
          colors={["rgba(128,128,128,0.35)", "transparent"]}
          start={{ x: 0, y: 0 }}
          end={{ x: 1, y: 0 }}
          style={styles.fill}
        />
      </Animated.View>
      <Animated.View
        pointerEvents="none"
        style={[styles.glow, styles.glowRight, { opacity: rightGlow }]}
      >
        <LinearGradient
          colors={["transparent", "rgba(128,128,128,0.35)"]}
          start={{ x: 0, y: 0 }}
          end={{ x: 1, y: 0 }}
          style={styles.fill}
        />
      </Animated.View>
      {onTabRoot ? (
        <View style={styles.header}>
          <TabHeader index={active.index} fromSwipe={active.fromSwipe} />
        </View>
      ) : null}
      {/* The big button belongs to the tab roots; over a stacked screen it would cover it. */}
      {onTabRoot ? <MainButtonOverlay index={active.index} /> : null}
      <LinuxClickTarget index={active.index} hidden={showDaemonDialog || !onTabRoot} />
    </View>
  );
});

const styles = StyleSheet.create({
  fill: { flex: 1 },
  header: { position: "absolute", top: 0, left: 0, right: 0 },
  watermark: { position: "absolute", right: 0, bottom: SCENE_BOTTOM },
  glow: { position: "absolute", top: 0, bottom: 0, width: 40 },
  glowLeft: { left: 0 },
  glowRight: { right: 0 },
});
