import { tabsLayoutModule } from "@/boot/deferredModules";

export default function TabsRoute() {
  const { TabsLayout } = tabsLayoutModule();
  return <TabsLayout />;
}
