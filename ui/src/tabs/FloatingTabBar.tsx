import Feather from "@expo/vector-icons/Feather";
import Octicons from "@expo/vector-icons/Octicons";
import type { BottomTabBarProps } from "expo-router/tabs";
import { useEffect, useState } from "react";
import { Animated, Pressable, StyleSheet, View, type LayoutChangeEvent } from "react-native";
import { Gesture, GestureDetector } from "react-native-gesture-handler";

import { GlassView } from "@/components/GlassView";
import { BarHeight, Spacing } from "@/theme/scales";
import { useTheme } from "@/theme/ThemeProvider";

import { INDICATOR_SIZE, TAB_ROUTES, indicatorX, snapSlot } from "./tabRoutes";

const SPRING = { damping: 20, stiffness: 300, mass: 0.6, useNativeDriver: false };

export interface FloatingTabBarProps extends BottomTabBarProps {
  onIndexChange(index: number, fromSwipe: boolean): void;
  offset: Animated.AnimatedInterpolation<number> | Animated.Value;
}

interface IndicatorDrag {
  x: Animated.Value;
  tabWidth: number;
  activeSlot: number;
  /** Route index of each visible tab. */
  slots: number[];
  onSnap(routeIndex: number): void;
}

/** Dragging the indicator: it follows the pointer between the end tabs, then snaps. */
function indicatorDrag({ x, tabWidth, activeSlot, slots, onSnap }: IndicatorDrag) {
  let start = 0;
  return Gesture.Pan()
    .runOnJS(true)
    .onStart(() => {
      start = indicatorX(Math.max(activeSlot, 0), tabWidth);
    })
    .onUpdate((e) => {
      const max = indicatorX(slots.length - 1, tabWidth);
      x.setValue(Math.min(Math.max(start + e.translationX, indicatorX(0, tabWidth)), max));
    })
    .onEnd((e) => {
      if (tabWidth <= 0) return;
      const slot = snapSlot(start + e.translationX, tabWidth, slots.length);
      Animated.spring(x, { toValue: indicatorX(slot, tabWidth), ...SPRING }).start();
      onSnap(slots[slot]);
    });
}

/** The glass bar with the visible tabs and a draggable indicator under the active one. */
export function FloatingTabBar({ state, navigation, onIndexChange, offset }: FloatingTabBarProps) {
  const { mode, colors } = useTheme();
  const visible = state.routes
    .map((route, index) => ({ route, index, tab: TAB_ROUTES.find((t) => t.name === route.name) }))
    .filter((entry) => entry.tab?.icon);
  const [tabWidth, setTabWidth] = useState(0);
  const [x] = useState(() => new Animated.Value(0));
  const activeSlot = visible.findIndex((entry) => entry.index === state.index);

  useEffect(() => {
    onIndexChange(state.index, false);
  }, [state.index, onIndexChange]);

  useEffect(() => {
    if (tabWidth > 0 && activeSlot >= 0)
      Animated.spring(x, { toValue: indicatorX(activeSlot, tabWidth), ...SPRING }).start();
  }, [activeSlot, tabWidth, x]);

  const press = (routeKey: string, routeName: string, focused: boolean) => {
    const event = navigation.emit({ type: "tabPress", target: routeKey, canPreventDefault: true });
    if (!focused && !event.defaultPrevented) navigation.navigate(routeName);
  };

  const dragGesture = indicatorDrag({
    x,
    tabWidth,
    activeSlot,
    slots: visible.map((entry) => entry.index),
    onSnap: (index) => {
      if (index === state.index) return;
      onIndexChange(index, true);
      navigation.navigate(state.routes[index].name);
    },
  });

  return (
    <Animated.View
      style={[styles.outer, { transform: [{ translateX: offset }] }]}
      pointerEvents="box-none"
    >
      <GlassView
        intensity={60}
        testID="tab-bar"
        style={[
          styles.bar,
          mode === "dark"
            ? { backgroundColor: "rgba(30, 35, 42, 0.75)", borderColor: "rgba(255, 255, 255, 0.1)" }
            : { backgroundColor: "rgba(255, 255, 255, 0.7)", borderColor: "rgba(0, 0, 0, 0.06)" },
        ]}
      >
        <View
          style={styles.row}
          onLayout={(e: LayoutChangeEvent) =>
            setTabWidth(e.nativeEvent.layout.width / visible.length)
          }
        >
          <GestureDetector gesture={dragGesture}>
            <Animated.View
              style={[
                styles.indicator,
                {
                  backgroundColor:
                    mode === "dark" ? "rgba(255, 255, 255, 0.08)" : "rgba(0, 0, 0, 0.05)",
                  transform: [{ translateX: x }],
                  opacity: tabWidth > 0 && activeSlot >= 0 ? 1 : 0,
                },
              ]}
            />
          </GestureDetector>
          {visible.map(({ route, index, tab }) => {
            const focused = index === state.index;
            const color = focused ? colors.textPrimary : colors.textTertiary;
            const Icon = tab!.icon!.family === "Octicons" ? Octicons : Feather;
            return (
              <Pressable
                key={route.key}
                testID={`tab-${route.name.replace(/[()]/g, "")}`}
                accessibilityRole="tab"
                accessibilityLabel={tab!.title}
                aria-selected={focused}
                onPress={() => press(route.key, route.name, focused)}
                style={styles.tab}
              >
                <Icon name={tab!.icon!.name as never} size={22} color={color} />
              </Pressable>
            );
          })}
        </View>
      </GlassView>
    </Animated.View>
  );
}

const styles = StyleSheet.create({
  outer: {
    position: "absolute",
    left: 0,
    right: 0,
    bottom: 0,
    paddingHorizontal: Spacing.X16,
    paddingBottom: Spacing.X4,
    alignItems: "center",
  },
  bar: {
    alignSelf: "stretch",
    height: BarHeight.X14,
    borderRadius: 28,
    borderWidth: 1,
    overflow: "hidden",
  },
  row: { flex: 1, flexDirection: "row", alignItems: "center" },
  tab: { flex: 1, height: "100%", alignItems: "center", justifyContent: "center" },
  indicator: {
    position: "absolute",
    left: 0,
    top: (BarHeight.X14 - 2 - INDICATOR_SIZE) / 2,
    width: INDICATOR_SIZE,
    height: INDICATOR_SIZE,
    borderRadius: 22,
  },
});
