import { SpeedtestLayout } from "@/screens/speedtest/SpeedtestLayout";

export default SpeedtestLayout;
