import { HomeLayout } from "@/screens/home/HomeLayout";

export default HomeLayout;
